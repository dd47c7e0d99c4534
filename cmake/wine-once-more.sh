#!/usr/bin/env bash
# The emulator of the cross build's tests: runs the Windows program under Wine (the loader and
# the program's command follow), and once more when Wine's loader died before the program wrote
# anything, or ended a test program with status 1 before it wrote its banner
# (cmake/wine-start-failure.sh). The output is passed on unchanged, after the run.
set -u
. "$(dirname "${BASH_SOURCE[0]}")/wine-start-failure.sh"
out=$(mktemp "${TMPDIR:-/tmp}/wine-out.XXXXXX")
err=$(mktemp "${TMPDIR:-/tmp}/wine-err.XXXXXX")
trap 'rm -f "$out" "$err"' EXIT
"$@" >"$out" 2>"$err"
rc=$?
if wine_died_before_start "$rc" "$out" "$err"; then
  echo "wine-once-more: Wine ended on signal $((rc - 128)) before the program wrote anything;" \
    "running it once more" >&2
  "$@" >"$out" 2>"$err"
  rc=$?
elif wine_ended_before_gtest "$rc" "$out" "$err" "$@"; then
  echo "wine-once-more: Wine ended with status 1 before the test program wrote anything;" \
    "running it once more" >&2
  "$@" >"$out" 2>"$err"
  rc=$?
fi
cat "$out"
cat "$err" >&2
exit "$rc"
