#!/usr/bin/env bash
# The segments of partwright-cli split hold, in order, exactly the pieces that
# GNU split -b makes of the same file (the names differ, the bytes must not).
set -euo pipefail
cli=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# bytes: the file's size; ours, gnu: the size as each is given it
agree() {
  local bytes=$1 ours=$2 gnu=$3
  rm -rf "${work:?}"/*
  mkdir "$work/ours" "$work/gnu"
  head -c "$bytes" /dev/urandom >"$work/ours/file"
  "$cli" split --quiet --size "$ours" "$work/ours/file"
  (cd "$work/gnu" && split -b "$gnu" -d -a 6 "$work/ours/file" piece.)

  local pieces=("$work"/gnu/piece.*)
  [ -e "${pieces[0]}" ] || pieces=()
  local count
  count=$(sed -n 5p "$work/ours/file.fsm" | tr -d '\r')
  if [ "$count" -ne "${#pieces[@]}" ]; then
    echo "FAIL: $bytes bytes at $ours: $count segments, GNU split -b $gnu made ${#pieces[@]}" >&2
    exit 1
  fi
  for ((k = 1; k <= count; k++)); do
    cmp "$work/ours/file.$k.fss" "${pieces[k - 1]}"
  done
  [ ! -e "$work/ours/file.$((count + 1)).fss" ]
  echo "ok: $bytes bytes at $ours: $count segments agree"
}

# file size in bytes, segment size in KB: a bare number is KB to us, bytes to GNU
cases=("0 1" "1 1" "10241 1" "10240 1" "5243003 100" "3145728 1400")
for case in "${cases[@]}"; do
  read -r bytes kb <<<"$case"
  agree "$bytes" "$kb" $((kb * 1024))
done

# A size with a unit means to us what it means to GNU split.
for size in 16K 16k 16KiB 2048KB 2048kB 1M 1m 1MiB; do
  agree 3145728 "$size" "$size"
done
agree 40000000 16MB 16MB

# Decimal units need not make whole KB: the segments hold the bytes they say,
# as GNU split's do (one byte over a 100 MB medium's worth, too).
agree 10007 1KB 1KB
agree 50000 7kB 7kB
agree 7000 7KB 7KB
agree 3145728 1MB 1MB
agree 100000001 100MB 100MB
