#!/usr/bin/env bash
# A join over an existing file survives a crash at any instant: on loop
# images of XFS and ext4, the file system is shut down (its journal
# committed, every later write dropped, as a power cut would leave it) during
# the copy, between the new file's flush and its rename, just after it took
# the name, and just after the join returned; mounted again, the name holds the old file or the whole new one.
# The set lies on another file system, as a set copied from a stick would.
#   crash-during-join.sh PARTWRIGHT-CLI SIGNAL-IN-CALL-LIBRARY
# The library, preloaded, holds the join still at the instant wanted (see
# tests/support/src/SignalInCall.cpp), so that every run is exact. Exit 77 (skipped) with the reason where root, loop devices or the tools
# are missing.
set -euo pipefail

cli=$1
preload=$2
skip() {
  echo "skipped: $*"
  exit 77
}
[ "$(id -u)" -eq 0 ] || skip "it needs root (loop devices, mount, the shutdown call)"
for tool in xfs_io mkfs.xfs mkfs.ext4 losetup mount umount cmp; do
  command -v "$tool" >/dev/null || skip "$tool is missing (scripts/install-deps test)"
done
[ -e /dev/loop-control ] || skip "no loop devices here"

work=$(mktemp -d /tmp/partwright-crash.XXXXXX)
mnt="$work/mnt"
mkdir "$mnt"
cleanup() {
  mountpoint -q "$mnt" && umount "$mnt"
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# The set, 192 MiB in 4 MiB segments, and the file it replaces.
mkdir "$work/set"
head -c $((192 * 1048576)) /dev/urandom >"$work/set/data"
cp "$work/set/data" "$work/new"
"$cli" split --quiet --size 4096 "$work/set/data"
rm "$work/set/data"
head -c $((160 * 1048576)) /dev/urandom >"$work/old"

mount_image() { # FS
  umount "$mnt" 2>/dev/null || true
  mount -o loop "$work/$1.img" "$mnt" || skip "the $1 image would not mount"
}

# Waits until the process has stopped itself, or has ended.
held_still() { # PID
  local state
  while read -r _ _ state _ <"/proc/$1/stat" 2>/dev/null; do
    [ "$state" = T ] && return 0
  done
  return 1
}

# Joins the set into the image over "old", shuts the file system down at the
# instant given, mounts it again and judges what the name holds.
crash() { # FS INSTANT
  local fs=$1 instant=$2 pid at=
  mount_image "$fs"
  rm -f "$mnt/data"
  cp "$work/old" "$mnt/data"
  sync
  # Where the join holds still: after the eighth piece of its copy (28 MiB
  # of the set), right after the new file's flush, or right after the new
  # file took the name (before the folder's flush); else it runs to its end.
  local calls=
  case $instant in
    "during the copy") calls=copy_file_range,write at=8 ;;
    "after the flush, before the rename") calls=fsync at=1 ;;
    "just after the rename") calls=renameat at=1 ;;
  esac
  env PARTWRIGHT_TEST_SIGNAL_IN="$calls" PARTWRIGHT_TEST_SIGNAL_AT="${at:-1}" \
    PARTWRIGHT_TEST_SIGNAL=STOP LD_PRELOAD="$preload" ASAN_OPTIONS=verify_asan_link_order=0 \
    "$cli" join --quiet --output-dir "$mnt" "$work/set/data.fsm" &
  pid=$!
  if [ -n "$calls" ]; then
    held_still "$pid" || fail "$fs, $instant: the join ended before it held still"
  else
    wait "$pid" || fail "$fs, $instant: the join failed"
  fi
  xfs_io -x -c "shutdown -f" "$mnt"
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  umount "$mnt"
  mount_image "$fs"
  if cmp -s "$mnt/data" "$work/old"; then
    echo "$fs, $instant: the old file"
    [ "$instant" != "after the join returned" ] || fail "$fs, $instant: the join's file was lost"
  elif cmp -s "$mnt/data" "$work/new"; then
    echo "$fs, $instant: the whole new file"
  else
    fail "$fs, $instant: the name holds neither file ($(stat -c %s "$mnt/data" 2>/dev/null || echo no) bytes)"
  fi
  # Nothing of the join's stays behind either.
  [ -z "$(find "$mnt" -maxdepth 1 -name '.partwright-*' -print -quit)" ] ||
    fail "$fs, $instant: a temporary file stayed"
  umount "$mnt"
}

for fs in xfs ext4; do
  truncate -s 1G "$work/$fs.img"
  case $fs in
    xfs) mkfs.xfs -q "$work/$fs.img" ;;
    ext4) mkfs.ext4 -q "$work/$fs.img" ;;
  esac
  for instant in "during the copy" "after the flush, before the rename" "just after the rename" \
    "after the join returned"; do
    crash "$fs" "$instant"
  done
  rm -f "$work/$fs.img"
done
echo "passed"
