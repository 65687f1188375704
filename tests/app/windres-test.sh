#!/usr/bin/env bash
# Compiles the Windows resources with mingw-w64's windres, reads the result
# back as resource text and checks the icon and every version field.
#   windres-test.sh <windres> <app source folder> <work folder>
set -euo pipefail
windres=$1 source=$2 work=$3
mkdir -p "$work"
cd "$work"

# Debian's windres looks for a mingw-w64 gcc to preprocess; the host's C
# preprocessor does the same job.
preprocess=(--preprocessor=cpp --preprocessor-arg=-xc --preprocessor-arg=-DRC_INVOKED)
"$windres" "${preprocess[@]}" -I "$source" "$source/partwright.rc" -O res -o partwright.res
"$windres" "${preprocess[@]}" -I "$source" "$source/partwright.rc" -O coff -o partwright-rc.o
"$windres" -i partwright.res -O rc -o decompiled.rc

failed=0
expect() {
  if ! grep -qF -- "$1" decompiled.rc; then
    echo "missing from the compiled resources: $1" >&2
    failed=1
  fi
}
expect '"MAINICON" 14 /* RT_GROUP_ICON */'
expect '"\040\040\020\000", 1, 4,' # 32 x 32, 16 colours, one plane, 4 bits
expect ' FILEVERSION 1, 0, 0, 0'
expect ' PRODUCTVERSION 1, 0, 0, 0'
expect ' FILEFLAGSMASK 0x3f'
expect ' FILEOS 0x4'   # VOS__WINDOWS32
expect ' FILETYPE 0x1' # VFT_APP
expect 'BLOCK "040904E4"'
expect 'VALUE "FileDescription", "Partwright.Exe"'
expect 'VALUE "FileVersion", "1.0.0.0"'
expect 'VALUE "InternalName", "Partwright"'
expect 'VALUE "OriginalFilename", "Partwright"'
expect 'VALUE "ProductName", "Partwright"'
expect 'VALUE "ProductVersion", "1.0.0.0"'
expect 'VALUE "Translation", 0x409, 1252'
# windres leaves out the flags when they are 0, as they must be.
if grep -q 'FILEFLAGS ' decompiled.rc; then
  echo "file flags are set: $(grep 'FILEFLAGS ' decompiled.rc)" >&2
  failed=1
fi
if [ "$(grep -c 'VALUE "' decompiled.rc)" -ne 7 ]; then
  echo "the version resource holds other values than the six and the translation" >&2
  failed=1
fi
# The object file is what a Windows link would take: it must hold the texts.
objdump=${windres%windres}objdump
if [ -x "$(command -v "$objdump")" ]; then
  "$objdump" -h partwright-rc.o | grep -q '\.rsrc' || { echo "no .rsrc section" >&2; failed=1; }
fi
[ "$failed" -eq 0 ] && echo "Windows resources compile and hold the version information"
exit "$failed"
