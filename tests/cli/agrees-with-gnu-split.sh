#!/usr/bin/env bash
# The segments of partwright-cli split hold, in order, exactly the pieces that
# GNU split -b makes of the same file (the names differ, the bytes must not).
set -euo pipefail
cli=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# file size in bytes, segment size in KB
cases=("0 1" "1 1" "10241 1" "10240 1" "5243003 100" "3145728 1400")
for case in "${cases[@]}"; do
  read -r bytes kb <<<"$case"
  rm -rf "$work"/*
  mkdir "$work/ours" "$work/gnu"
  head -c "$bytes" /dev/urandom >"$work/ours/file"
  "$cli" split --quiet --size "$kb" "$work/ours/file"
  (cd "$work/gnu" && split -b $((kb * 1024)) -d -a 6 "$work/ours/file" piece.)

  gnu=("$work"/gnu/piece.*)
  [ -e "${gnu[0]}" ] || gnu=()
  count=$(sed -n 5p "$work/ours/file.fsm" | tr -d '\r')
  if [ "$count" -ne "${#gnu[@]}" ]; then
    echo "FAIL: $bytes bytes at $kb KB: $count segments, GNU split made ${#gnu[@]}" >&2
    exit 1
  fi
  for ((k = 1; k <= count; k++)); do
    cmp "$work/ours/file.$k.fss" "${gnu[k - 1]}"
  done
  [ ! -e "$work/ours/file.$((count + 1)).fss" ]
  echo "ok: $bytes bytes at $kb KB: $count segments agree"
done
