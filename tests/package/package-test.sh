#!/usr/bin/env bash
# Checks the Debian packages that scripts/package built: lintian reports no
# error and no warning, the AppStream metainfo and the desktop entry are
# valid, each package holds its own files and no other, the manual pages are
# compressed, the shared libraries are declared as dependencies and nothing
# of Qt is among the command-line tool's. Then installs them as a user
# would: the command-line tool alone, and both over the single package of
# earlier releases; runs the installed programs and the autopkgtests, and
# purges both again.
#   package-test.sh <folder with the .debs and .changes>
set -euo pipefail
out=$(realpath "$1")
tree=$(realpath "$(dirname "$0")/../..")
cli_deb=$(echo "$out"/partwright-cli_*_*.deb)
gui_deb=$(echo "$out"/partwright_*_*.deb)
changes=$(echo "$out"/partwright_*.changes)
for file in "$cli_deb" "$gui_deb" "$changes"; do
  [ -f "$file" ] || { echo "no $(basename "$file") in $out" >&2; exit 1; }
done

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

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$cli_deb" "$work/cli"
dpkg-deb -x "$gui_deb" "$work/gui"
appstreamcli validate --no-net "$work"/gui/usr/share/metainfo/*.metainfo.xml ||
  complain "the AppStream metainfo is not valid"
desktop-file-validate "$work/gui/usr/share/applications/partwright.desktop" ||
  complain "the desktop entry is not valid"

# Every file of each package, so that one in the wrong package shows.
cli_files="usr/bin/partwright-cli
usr/share/bash-completion/completions/partwright-cli
usr/share/doc/partwright-cli/README.md.gz
usr/share/doc/partwright-cli/changelog.gz
usr/share/doc/partwright-cli/copyright
usr/share/man/man1/partwright-cli.1.gz"
gui_files="usr/bin/partwright
usr/share/applications/partwright.desktop
usr/share/doc/partwright/README.md.gz
usr/share/doc/partwright/changelog.gz
usr/share/doc/partwright/copyright
usr/share/icons/hicolor/128x128/apps/partwright.png
usr/share/icons/hicolor/256x256/apps/partwright.png
usr/share/icons/hicolor/32x32/apps/partwright.png
usr/share/icons/hicolor/48x48/apps/partwright.png
usr/share/icons/hicolor/64x64/apps/partwright.png
usr/share/icons/hicolor/scalable/apps/partwright.svg
usr/share/man/man1/partwright.1.gz
usr/share/metainfo/example.quorvel.partwright.metainfo.xml"
for package in cli gui; do
  expected=${package}_files deb=${package}_deb
  name=$(dpkg-deb -f "${!deb}" Package)
  held=$(cd "$work/$package" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
  wanted=$(LC_ALL=C sort <<<"${!expected}")
  missing=$(LC_ALL=C comm -23 <(echo "$wanted") <(echo "$held"))
  extra=$(LC_ALL=C comm -13 <(echo "$wanted") <(echo "$held"))
  [ -z "$missing" ] || complain "not in the package $name:" $missing
  [ -z "$extra" ] || complain "in the package $name, which should not hold them:" $extra
done
for size in 48 64 128 256; do
  file "$work/gui/usr/share/icons/hicolor/${size}x$size/apps/partwright.png" |
    grep -q "$size x $size" || complain "the ${size}x$size icon has another size"
done
for copyright in "$work"/*/usr/share/doc/*/copyright; do
  grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    "$copyright" || complain "$copyright is not machine-readable"
done
for page in "$work"/*/usr/share/man/man1/*.gz; do
  zgrep -q '^\.TH ' "$page" || complain "$page is no manual page"
done

# field DEB NAME: the names of the packages in the control field NAME.
field() {
  dpkg-deb -f "$1" "$2" | sed 's/, */\n/g' | awk 'NF {print $1}'
}
# needs DEB FIELD NAME...: each NAME is among FIELD's packages.
needs() {
  local deb=$1 name=$2 present
  present=$(field "$deb" "$name")
  shift 2
  for package in "$@"; do
    grep -qxF -- "$package" <<<"$present" ||
      complain "$(basename "$deb"): $name lacks $package: $(dpkg-deb -f "$deb" "$name")"
  done
}
needs "$gui_deb" Depends libqt6widgets6 libqt6gui6 libqt6core6 libstdc++6 libc6 fonts-liberation \
  libnettle8 libunistring2
needs "$gui_deb" Recommends partwright-cli
needs "$cli_deb" Depends libstdc++6 libc6 libnettle8 libunistring2
if grep -qE '^(libqt|qt6|fonts-)' <<<"$(field "$cli_deb" Depends)"; then
  complain "the command-line tool depends on Qt or fonts: $(dpkg-deb -f "$cli_deb" Depends)"
fi
"$tree/tests/package/install-test.sh" "$cli_deb" "$gui_deb" || failed=1
[ "$failed" -eq 0 ] && echo "$(basename "$cli_deb") and $(basename "$gui_deb") are lintian-clean" \
  "and hold their files"
exit "$failed"
