#!/usr/bin/env bash
# Runs a Windows program under Wine with a console: Wine gives a program a console only when it
# runs on a terminal, so the program runs in a detached tmux pane. Its standard output and error
# go to files, which are printed here afterwards; the exit status is the program's.
#
#   run_in_console.sh WINE PROGRAM [ARGUMENT...]
#
# The console that the program then has is Wine's own, of its own size, not the pane: tests
# reach it through CONOUT$ or a screen buffer of their own.
set -uo pipefail
wine=$1
shift
work=$(mktemp -d "${TMPDIR:-/tmp}/tolvane-console.XXXXXX")
socket="tolvane-console-$$"
tmx() { tmux -L "$socket" -f /dev/null "$@"; }
trap 'tmx kill-server 2>/dev/null; rm -rf "$work"' EXIT

vars=(WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml=" "LC_ALL=${LC_ALL:-C.UTF-8}")
[[ -n "${WINEPREFIX:-}" ]] && vars+=("WINEPREFIX=$WINEPREFIX")
{
  echo "cd $(printf '%q' "$PWD") || exit"
  printf 'env'
  printf ' %q' "${vars[@]}" "$wine" "$@"
  printf ' >%q 2>%q\n' "$work/out" "$work/err"
  printf 'echo $? >%q\n' "$work/rc"
  echo "tmux -L $socket wait-for -S ended"
  echo 'exec sleep 600'
} >"$work/pane.sh"

# One run of the program in a fresh pane; sets rc, and leaves its output in $work/out and $work/err.
run_once() {
  rm -f "$work/out" "$work/err" "$work/rc"
  tmx new-session -d -s main -x 80 -y 25 "bash $(printf '%q' "$work/pane.sh")" || exit 1
  if ! timeout "${TOLVANE_CONSOLE_TIMEOUT:-120}" tmux -L "$socket" -f /dev/null wait-for ended; then
    echo "run_in_console: no end within the time limit"
    cat "$work/out"
    exit 1
  fi
  rc=$(cat "$work/rc" 2>/dev/null || echo "none")
}

# Wine's loader can, rarely, die on a signal before the program has started
# (cmake/wine-start-failure.sh); the shell's report of the signal is then on the pane alone. Such
# a run is made once more, and said; a program that wrote anything, or ended with its own status,
# is never run twice.
. "$(dirname "${BASH_SOURCE[0]}")/../../cmake/wine-start-failure.sh"
run_once
if wine_died_before_start "$rc" "$work/out" "$work/err"; then
  echo "run_in_console: Wine ended on signal $((rc - 128)) before the program wrote anything;" \
    "pane: $(tmx capture-pane -p -J -t main 2>/dev/null | grep -v '^$' | tail -n 3 | tr '\n' ' ')"
  echo "run_in_console: running it once more"
  tmx kill-session -t main 2>/dev/null
  run_once
elif wine_ended_before_gtest "$rc" "$work/out" "$work/err" "$@"; then
  echo "run_in_console: Wine ended with status 1 before the test program wrote anything;" \
    "running it once more"
  tmx kill-session -t main 2>/dev/null
  run_once
fi
cat "$work/out"
if [[ "$rc" != 0 ]]; then
  head -n 20 "$work/err" >&2
  echo "run_in_console: exit status $rc; the pane's last lines:" >&2
  tmx capture-pane -p -J -t main 2>/dev/null | grep -v '^$' | tail -n 5 >&2
  [[ "$rc" =~ ^[0-9]+$ ]] || exit 1
fi
exit "$rc"
