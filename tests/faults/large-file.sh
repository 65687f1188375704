#!/usr/bin/env bash
# Splits and joins a sparse file above 4 GiB with partwright-cli, into 1 GiB
# segments and into one segment above 4 GiB, and checks every segment and the
# recreated file with sha256sum. Writes about 14 GiB, so it runs only when
# asked:  PARTWRIGHT_LARGE_TESTS=1 ctest --test-dir BUILD -L large
set -euo pipefail
cli=$1
if [ "${PARTWRIGHT_LARGE_TESTS:-}" != 1 ]; then
  echo "skipped: set PARTWRIGHT_LARGE_TESTS=1 to run it (needs about 14 GiB free)"
  exit 77
fi

dir=$(mktemp -d "${TMPDIR:-/tmp}/partwright-large-XXXXXX")
trap 'rm -rf "$dir"' EXIT
free_kb=$(df -Pk "$dir" | awk 'NR == 2 { print $4 }')
if [ "$free_kb" -lt $((15 * 1024 * 1024)) ]; then
  echo "skipped: $dir has less than 15 GiB free"
  exit 77
fi

GiB=$((1024 * 1024 * 1024))
size=$((4 * GiB + GiB / 2 + 12345))
src=$dir/big.bin
truncate -s "$size" "$src"
# Random bytes where 32-bit offsets wrap, the rest a hole.
for offset in 0 $((2 * GiB - 4096)) $((4 * GiB - 4096)) $((size - 1048576)); do
  head -c 1048576 /dev/urandom | dd of="$src" bs=1M seek="$offset" oflag=seek_bytes conv=notrunc status=none
done
want=$(sha256sum < "$src")

slice_sum() { # file, offset, length: the checksum of that part of the file
  dd if="$1" bs=4M skip="$2" count="$3" iflag=skip_bytes,count_bytes status=none | sha256sum
}

round_trip() { # segment size in KB, expected segment count
  local kb=$1 count=$2 bytes=$(($1 * 1024)) k
  "$cli" split --quiet --size "$kb" "$src"
  [ "$(sed -n 5p "$src.fsm" | tr -d '\r')" = "$count" ] || { echo "main file does not count $count"; exit 1; }
  for ((k = 1; k <= count; k++)); do
    [ "$(sha256sum < "$src.$k.fss")" = "$(slice_sum "$src" $(((k - 1) * bytes)) "$bytes")" ] ||
      { echo "segment $k of $kb KB differs"; exit 1; }
  done
  [ ! -e "$src.$((count + 1)).fss" ] || { echo "an extra segment"; exit 1; }
  mv "$src" "$src.orig"
  "$cli" join --quiet "$src.fsm"
  [ "$(sha256sum < "$src")" = "$want" ] || { echo "the recreated file differs ($kb KB)"; exit 1; }
  rm -f "$src.orig" "$src".*.fss "$src.fsm"
  echo "$kb KB segments: $count segments and the recreated file match"
}

round_trip 1048576 5  # 1 GiB segments: four full ones and one of 0.5 GiB and 12345 bytes
round_trip 5000000 1  # one segment of 4.5 GiB and more: sizes above 32 bits in the join
