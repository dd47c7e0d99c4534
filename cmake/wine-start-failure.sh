# shellcheck shell=bash
# Wine 8.0 (Debian bookworm's wine64): its loader can, rarely, die on a signal before the Windows
# program has started; the run then leaves no output at all. This is the one test of that case,
# used by the emulator wrapper (cmake/wine-once-more.sh) and by the console runner of the tests
# (tests/win32/run_in_console.sh). Delete both uses with it once Wine no longer does this.
#
#   wine_died_before_start STATUS OUT_FILE ERR_FILE   true: the run should be made once more
wine_died_before_start() {
  local rc=$1 out=$2 err=$3
  [[ "$rc" =~ ^[0-9]+$ ]] && ((rc > 128 && rc < 160)) && [[ ! -s "$out" && ! -s "$err" ]]
}

# Wine 8.0 under heavy load: a new process can fail to map the shared user data (0x7ffe0000,
# STATUS_CONFLICTING_ADDRESSES) and exit(1) before any of its code runs, said only on Wine's
# err channel (silent with WINEDEBUG=-all). Seen with the end-to-end tests' launcher
# (tests/win32/launcher.cpp) in two forms: the launcher's own process ends with status 1 and its
# report lacks "began", written first thing in main; or the console host that Wine starts for it
# on the terminal dies so, and the launcher, told that it needs a console, reports "no console"
# and ends with 254 without starting its program. Either way nothing of the program under test
# ran; the end-to-end tests make such a run once more. Delete with the above.
#
#   wine_ended_before_program STATUS REPORT_FILE ERR_FILE   true: the run should be made once more
wine_ended_before_program() {
  local rc=$1 report=$2 err=$3
  [[ -s "$err" ]] && return 1
  if [[ "$rc" == 1 ]]; then
    ! grep -qx 'began' "$report" 2>/dev/null
  else
    [[ "$rc" == 254 ]] && grep -qx 'no console' "$report" 2>/dev/null
  fi
}

# The same failure under a test program of GoogleTest, which writes its banner or its list to
# standard output before anything else: status 1 with nothing written is Wine's, never the
# program's. (Seen once in a unit test's run inside the fresh-machine stage.) Delete with the
# above.
#
#   wine_ended_before_gtest STATUS OUT_FILE ERR_FILE ARGUMENT...   true: run it once more
wine_ended_before_gtest() {
  local rc=$1 out=$2 err=$3
  shift 3
  [[ "$rc" == 1 && ! -s "$out" && ! -s "$err" ]] || return 1
  local argument
  for argument in "$@"; do
    [[ "$argument" == --gtest_* ]] && return 0
  done
  return 1
}
