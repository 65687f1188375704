#!/usr/bin/env bash
# Installs the build into a staging folder and checks that the programs,
# the desktop entry, the AppStream metainfo, the icons and the manual pages
# land where desktops, software centres and man look for them.
#   install-test.sh <build folder> <work folder>
set -euo pipefail
build=$1 stage=$2/stage
rm -rf "$stage"
DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null

failed=0
need() {
  if [ ! -e "$stage/usr/$1" ]; then
    echo "not installed: /usr/$1" >&2
    failed=1
  fi
}
need bin/partwright
need bin/partwright-cli
need share/applications/partwright.desktop
need share/metainfo/example.quorvel.partwright.metainfo.xml
for size in 32x32 48x48 64x64 128x128 256x256; do
  need share/icons/hicolor/$size/apps/partwright.png
done
need share/icons/hicolor/scalable/apps/partwright.svg
need share/man/man1/partwright.1
need share/man/man1/partwright-cli.1
need share/bash-completion/completions/partwright-cli
[ "$failed" -eq 0 ] || exit 1

[ -x "$stage/usr/bin/partwright" ] || { echo "partwright is not executable" >&2; exit 1; }
desktop=$stage/usr/share/applications/partwright.desktop
desktop-file-validate "$desktop"
for line in 'Name=Partwright' \
            'Comment=Cut a large file into segments of a chosen size and join them again' \
            'Keywords=split;join;segment;cut;floppy;email;attachment;' 'Exec=partwright' \
            'Icon=partwright' 'Categories=Utility;' 'Version=1.4' 'X-Partwright-Version=1.0.0.0' \
            'StartupWMClass=Quorvel - File Splitter'; do
  grep -qxF -- "$line" "$desktop" || { echo "desktop entry lacks $line" >&2; failed=1; }
done
file "$stage/usr/share/icons/hicolor/32x32/apps/partwright.png" | grep -q '32 x 32, 4-bit colormap' ||
  { echo "the icon is not a 32 x 32 picture of 16 colours" >&2; failed=1; }
appstreamcli validate --no-net "$stage/usr/share/metainfo/example.quorvel.partwright.metainfo.xml" ||
  failed=1
[ "$failed" -eq 0 ] && echo "install puts every file in place"
exit "$failed"
