#!/usr/bin/env bash
# The window program without a display: one line that says so and that
# partwright-cli needs none, status 1, where Qt alone would abort (134) with
# its plugin's messages.
#   no-display-test.sh <partwright>
set -uo pipefail
program=$1
failed=0
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT

expect_one_line() {
  local what=$1
  shift
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@" "$program" >"$out" 2>"$err"
  local status=$?
  if [ "$status" -ne 1 ]; then
    echo "$what: status $status, not 1" >&2
    failed=1
  fi
  if [ -s "$out" ] || [ "$(wc -l <"$err")" -ne 1 ] || ! grep -q "partwright-cli" "$err"; then
    echo "$what: not one line naming partwright-cli on standard error:" >&2
    cat "$out" "$err" >&2
    failed=1
  fi
}

expect_one_line "no display set"
# A display that is set but where no server answers.
expect_one_line "a display that no server answers" DISPLAY=:97
exit "$failed"
