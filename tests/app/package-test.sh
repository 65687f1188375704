#!/usr/bin/env bash
# Makes the Debian package from the build and checks its control fields and
# its files: both programs, desktop entry, icon and manual page, and the
# shared libraries declared as dependencies.
#   package-test.sh <build folder> <work folder>
set -euo pipefail
build=$1 work=$2/package
rm -rf "$work"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work" >/dev/null
deb=$(echo "$work"/partwright_*.deb)
[ -f "$deb" ] || { echo "cpack made no package" >&2; exit 1; }

failed=0
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = partwright ] || { echo "package name: $(field Package)" >&2; failed=1; }
[ "$(field Section)" = utils ] || { echo "section: $(field Section)" >&2; failed=1; }
[ -n "$(field Maintainer)" ] || { echo "no maintainer" >&2; failed=1; }
[ -n "$(field Description)" ] || { echo "no description" >&2; failed=1; }
depends=$(field Depends)
declared=$(sed 's/, */\n/g' <<<"$depends" | awk '{print $1}')
for library in libqt6widgets6 libqt6gui6 libqt6core6 libstdc++6 libc6; do
  grep -qxF -- "$library" <<<"$declared" || {
    echo "does not depend on $library: $depends" >&2
    failed=1
  }
done

files=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for path in ./usr/bin/partwright ./usr/bin/partwright-cli \
            ./usr/share/applications/partwright.desktop \
            ./usr/share/icons/hicolor/32x32/apps/partwright.png \
            ./usr/share/man/man1/partwright-cli.1; do
  grep -qxF -- "$path" <<<"$files" || { echo "not in the package: $path" >&2; failed=1; }
done
[ "$failed" -eq 0 ] && echo "$(basename "$deb") holds every file and declares its libraries"
exit "$failed"
