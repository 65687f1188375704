#!/usr/bin/env bash
# Checks the Debian package that scripts/package built: lintian reports no
# error and no warning, the AppStream metainfo and the desktop entry are
# valid, the manual pages are compressed, every file is in place and the
# shared libraries are declared as dependencies.
#   package-test.sh <folder with the .deb and .changes>
set -euo pipefail
out=$1
deb=$(echo "$out"/partwright_*_*.deb)
changes=$(echo "$out"/partwright_*.changes)
[ -f "$deb" ] && [ -f "$changes" ] || { echo "no package in $out" >&2; exit 1; }

failed=0
complain() {
  echo "$*" >&2
  failed=1
}

# Informational and pedantic tags are shown; errors and warnings fail.
lintian_status=0
report=$(lintian --info --display-info --pedantic --fail-on error,warning "$changes" 2>&1) ||
  lintian_status=$?
grep -v '^running with root privileges' <<<"$report" || true
[ "$lintian_status" -eq 0 ] || complain "lintian reports errors or warnings"

unpacked=$out/unpacked
rm -rf "$unpacked"
dpkg-deb -x "$deb" "$unpacked"
appstreamcli validate --no-net "$unpacked"/usr/share/metainfo/*.metainfo.xml ||
  complain "the AppStream metainfo is not valid"
desktop-file-validate "$unpacked/usr/share/applications/partwright.desktop" ||
  complain "the desktop entry is not valid"

for path in usr/bin/partwright usr/bin/partwright-cli \
            usr/share/applications/partwright.desktop \
            usr/share/metainfo/example.quorvel.partwright.metainfo.xml \
            usr/share/icons/hicolor/32x32/apps/partwright.png \
            usr/share/icons/hicolor/48x48/apps/partwright.png \
            usr/share/icons/hicolor/64x64/apps/partwright.png \
            usr/share/icons/hicolor/128x128/apps/partwright.png \
            usr/share/icons/hicolor/256x256/apps/partwright.png \
            usr/share/icons/hicolor/scalable/apps/partwright.svg \
            usr/share/man/man1/partwright.1.gz usr/share/man/man1/partwright-cli.1.gz \
            usr/share/bash-completion/completions/partwright-cli \
            usr/share/doc/partwright/copyright usr/share/doc/partwright/changelog.gz; do
  [ -e "$unpacked/$path" ] || complain "not in the package: /$path"
done
for size in 48 64 128 256; do
  file "$unpacked/usr/share/icons/hicolor/${size}x$size/apps/partwright.png" |
    grep -q "$size x $size" || complain "the ${size}x$size icon has another size"
done
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  "$unpacked/usr/share/doc/partwright/copyright" || complain "the copyright file is not machine-readable"
for page in "$unpacked"/usr/share/man/man1/*.gz; do
  zcat "$page" | grep -q '^\.TH ' || complain "$page is no manual page"
done

depends=$(dpkg-deb -f "$deb" Depends)
declared=$(sed 's/, */\n/g' <<<"$depends" | awk '{print $1}')
for library in libqt6widgets6 libqt6gui6 libqt6core6 libstdc++6 libc6 fonts-liberation libnettle8 libunistring2; do
  grep -qxF -- "$library" <<<"$declared" || complain "does not depend on $library: $depends"
done
rm -rf "$unpacked"
[ "$failed" -eq 0 ] && echo "$(basename "$deb") is lintian-clean and holds every file"
exit "$failed"
