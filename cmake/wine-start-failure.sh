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

# Under heavy load the same Wine can also end a start with status 1 before the Windows program
# ran at all: no output, and the end-to-end tests' launcher (tests/win32/launcher.cpp), which
# writes "began" to its report first thing in main, had not begun. Only a run that shows that
# has not reached the program; the end-to-end tests make it once more. Delete with the above.
#
#   wine_ended_before_program STATUS REPORT_FILE ERR_FILE   true: the run should be made once more
wine_ended_before_program() {
  local rc=$1 report=$2 err=$3
  [[ "$rc" == 1 && ! -s "$err" ]] && ! grep -qx 'began' "$report" 2>/dev/null
}
