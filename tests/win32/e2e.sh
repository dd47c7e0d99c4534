#!/usr/bin/env bash
# End-to-end tests of tolvane.exe under Wine, in a detached tmux pane of 80x25 cells: one case per
# call. The pane runs the launcher, which starts tolvane.exe from a command line written byte for
# byte as a Windows user types it; tolvane.exe starts the scripted test child (or nodeview). The
# checks read the pane: its text, its colors (capture-pane -e), the cursor and the title.
#
#   e2e.sh CASE TOLVANE_EXE CHILD_EXE LAUNCHER_EXE [NODEVIEW_EXE]
#
# Environment: TOLVANE_WINE (the Wine loader), WINEPREFIX (optional; a prefix made beforehand, so
# that Wine's first-run messages never reach the pane), TOLVANE_E2E_CACHE (where a locale that
# the system lacks is generated, once).
set -uo pipefail

case_name=$1
tolvane_exe=$(readlink -f "$2")
child_exe=$(readlink -f "$3")
launcher_exe=$(readlink -f "$4")
nodeview_exe=${5:+$(readlink -f "$5")}
wine=${TOLVANE_WINE:-/usr/lib/wine/wine64}
cache=${TOLVANE_E2E_CACHE:-${TMPDIR:-/tmp}/tolvane-e2e-cache}
export LC_ALL=C.UTF-8  # for tmux itself: titles and cells are UTF-8 on this side

work=$(mktemp -d "${TMPDIR:-/tmp}/tolvane-e2e.XXXXXX")
socket="tolvane-e2e-$$"
tmx() { tmux -L "$socket" -f /dev/null "$@"; }
locker=""  # a program that holds a file open, when a case starts one
cleanup() {
  tmx kill-server 2>/dev/null
  if [[ -n "$locker" ]]; then
    touch "$work/release"
    wait "$locker"
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# --- helpers ---------------------------------------------------------------------------------

# The Windows form of a Unix path, as Wine maps it (drive Z: is the Unix root).
winpath() {
  local path
  path=$(readlink -f "$1")
  printf 'Z:%s' "${path//\//\\}"
}

fail() {
  echo "FAIL [$case_name]: $*"
  if tmx has-session -t main 2>/dev/null; then
    echo "--- pane (text):"
    tmx capture-pane -p -t main
    echo "--- pane title: [$(pane_title)]  cursor: $(cursor)"
  fi
  echo "--- exit status: $(cat "$work/rc" 2>/dev/null || echo "none yet")"
  echo "--- launcher's report: $( (tr '\n' ' ' <"$work/launcher-report.txt") 2>/dev/null)"
  if [[ -s "$work/wine-stderr.log" ]]; then
    echo "--- Wine's standard error:"
    head -n 20 "$work/wine-stderr.log"
  fi
  exit 1
}

# Starts the pane: the launcher runs the command line given (Windows text, written to a file),
# in the work directory, with the locale given (C.UTF-8 if none: ANSI 1252, OEM 437).
start() {
  local command_line=$1 locale=${2:-C.UTF-8}
  printf '%s\r\n' "$command_line" >"$work/cmdline.txt"
  local vars=(WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml=" "LC_ALL=$locale"
    TOLVANE_LAUNCHER_REPORT=launcher-report.txt TOLVANE_LAUNCHER_CONSOLE=required)
  [[ -n "${WINEPREFIX:-}" ]] && vars+=("WINEPREFIX=$WINEPREFIX")
  [[ -n "${locale_path:-}" ]] && vars+=("LOCPATH=$locale_path")
  {
    echo "cd $(printf '%q' "$work") || exit"
    echo 'rm -f launcher-report.txt'
    printf 'env'
    printf ' %q' "${vars[@]}" "$wine" "$launcher_exe" cmdline.txt
    echo ' 2>wine-stderr.log'
    echo 'echo $? >rc'
    echo "tmux -L $socket wait-for -S ended"
    echo 'exec sleep 600'
  } >"$work/pane.sh"
  open_pane
  await_first_sign
  if shell_reported_signal; then
    poll test -e "$work/rc"
    if wine_died_before_start "$(exit_status 2>/dev/null)" /dev/null "$work/wine-stderr.log"; then
      echo "e2e: Wine ended on signal $(($(exit_status) - 128)) before the program started;" \
        "running it once more"
      run_once_more
    fi
  elif [[ -e "$work/rc" ]] && ! pane_shows_anything &&
    wine_ended_before_program "$(exit_status)" "$work/launcher-report.txt" \
      "$work/wine-stderr.log"; then
    echo "e2e: Wine ended the start with status $(exit_status) before the program started" \
      "(launcher's report: $( (tr '\n' ' ' <"$work/launcher-report.txt") 2>/dev/null));" \
      "running it once more"
    run_once_more
  fi
}

run_once_more() {
  tmx kill-session -t main 2>/dev/null
  rm -f "$work/rc"
  open_pane
  await_first_sign
}

open_pane() {
  tmx new-session -d -s main -x 80 -y 25 -c "$work" "bash $(printf '%q' "$work/pane.sh")" ||
    fail "tmux did not start"
}

# Wine's loader can, rarely, die on a signal before the Windows program has started, or under
# heavy load end a start before the launcher began or leave the launcher without a console
# (cmake/wine-start-failure.sh); the pane then holds only the shell's report of the signal, or
# nothing, and start() runs the command once more. A program that wrote anything, or that the
# launcher started, is never run twice.
. "$(dirname "${BASH_SOURCE[0]}")/../../cmake/wine-start-failure.sh"

# Waits, for at most 90 seconds, until the pane shows anything or the program has ended: the
# first start of Wine on a loaded machine can take longer than any later check allows.
await_first_sign() {
  local limit=$((SECONDS + 90))
  until [[ -e "$work/rc" ]] || pane_shows_anything; do
    ((SECONDS < limit)) || return 0
    sleep 0.05
  done
}
pane_shows_anything() { tmx capture-pane -p -t main 2>/dev/null | grep -q '[^[:space:]]'; }
shell_reported_signal() { tmx capture-pane -p -J -t main 2>/dev/null | grep -q 'pane\.sh: line'; }

# Waits until the program under test has ended; its exit status is then in $work/rc.
wait_end() {
  timeout 60 tmux -L "$socket" -f /dev/null wait-for ended || fail "no end within 60 s"
}

exit_status() { cat "$work/rc"; }
pane_title() { tmx display -p -t main '#{pane_title}'; }
cursor() { tmx display -p -t main '#{cursor_x},#{cursor_y}'; }

# The text of one screen row (0-based), without trailing blanks.
row() { tmx capture-pane -p -t main | sed -n "$(($1 + 1))p"; }

# The colors of one screen row as runs "text@fg/bg" joined by "|", from SGR codes of
# capture-pane -e (39/49: the default colors, which Wine sends for attribute 7; a black background
# beside another foreground comes as 40); leading and trailing default blanks are dropped.
row_colors() {
  tmx capture-pane -p -e -t main | python3 -c '
import re, sys
line = sys.stdin.read().split("\n")[int(sys.argv[1])]
fg, bg, cells = "39", "49", []
for m in re.finditer(r"\x1b\[([0-9;]*)([A-Za-z])|([^\x1b])", line):
    if m.group(3) is not None:
        cells.append((m.group(3), fg, bg))
        continue
    if m.group(2) != "m":
        continue
    codes = [int(c) if c else 0 for c in m.group(1).split(";")]
    i = 0
    while i < len(codes):
        c = codes[i]
        if c == 0: fg, bg = "39", "49"
        elif 30 <= c <= 37 or 90 <= c <= 97 or c == 39: fg = str(c)
        elif 40 <= c <= 47 or 100 <= c <= 107 or c == 49: bg = str(c)
        elif c in (38, 48): i += 2 if codes[i + 1:i + 2] == [5] else 4
        i += 1
runs = []
for ch, f, b in cells:
    if runs and runs[-1][1:] == [f, b]:
        runs[-1][0] += ch
    else:
        runs.append([ch, f, b])
blank = lambda r: r[0].strip() == "" and r[1:] == ["39", "49"]
while runs and blank(runs[0]): runs.pop(0)
while runs and blank(runs[-1]): runs.pop()
print("|".join("%s@%s/%s" % tuple(r) for r in runs))
' "$1"
}

# Runs a check until it succeeds, for at most 30 seconds.
poll() {
  local limit=$((SECONDS + 30))
  until "$@"; do
    ((SECONDS < limit)) || return 1
    sleep 0.05
  done
}
row_is() { [[ "$(row "$1")" == "$2" ]]; }
row_has() { [[ "$(row "$1")" == *"$2"* ]]; }
title_is() { [[ "$(pane_title)" == "$1" ]]; }

expect_eq() {  # what, got, expected
  [[ "$2" == "$3" ]] || fail "$1: got [$2], expected [$3]"
}

spaces() { printf '%*s' "$1" ''; }

# A settings file of the lines given, in the work directory.
ini() {
  local file=$1
  shift
  printf '%s\r\n' "$@" >"$work/$file"
}

# The locale for Wine to take the Russian code pages from (ANSI 1251, OEM 866) and to write the
# title to the terminal in UTF-8: the system's own when it has one, else generated once.
russian_locale() {
  if locale -a 2>/dev/null | grep -qix 'ru_RU.utf-\?8'; then
    locale_path=""
    return
  fi
  locale_path="$cache/locale"
  if [[ ! -e "$locale_path/ru_RU.UTF-8/LC_CTYPE" ]]; then
    mkdir -p "$locale_path"
    localedef -i ru_RU -f UTF-8 "$locale_path/ru_RU.UTF-8" >/dev/null 2>&1 ||
      fail "cannot generate the locale ru_RU.UTF-8 (package locales)"
  fi
}

tolvane_win=$(winpath "$tolvane_exe")
child_win=$(winpath "$child_exe")
go_win="$(winpath "$work")\\go"
go() { touch "$work/go"; }

# The settings of a status line "[North Bay - Harbor]" (20 characters) at XCenter 40.
status_ini() {
  local center_mode=$1
  ini city.ini "[App's]" \
    "CommandLine=$child_win -exit:3 1:234/56,2:345/67.8,@$go_win" \
    "RefreshTime=100" "XCenter=40" "CenterMode=$center_mode" "Color=30" \
    "MarginL=[;C:31" "MarginR=];C:31" 'Divider=" - "' \
    "[City]" "1:234/56=North Bay;C:10" "2:345/*=Harbor;C:79"
}
line="[North Bay - Harbor]"
line_colors="[@97/44|North Bay - @92/40|Harbor@97/41|]@97/44"

# --- the cases -------------------------------------------------------------------------------

case_status_line() {
  status_ini 1
  start "\"$tolvane_win\""
  poll row_has 5 "$line" || fail "no status line on row 5"
  expect_eq "row 5 (CenterMode 1 starts at XCenter)" "$(row 5)" "$(spaces 40)$line"
  expect_eq "row 5 colors" "$(row_colors 5)" "$line_colors"
  expect_eq "row 2 (the child's)" "$(row 2)" "$(spaces 44)1:234/56"
  go
  wait_end
  expect_eq "row 10 (the child's last line)" "$(row 10)" "child done"
  expect_eq "row 11 (the farewell)" "$(row 11)" "Exiting Tolvane ver 1.5"
  expect_eq "cursor after the farewell" "$(cursor)" "0,12"
  expect_eq "exit status (the child's)" "$(exit_status)" 3
}

case_center_mode_2() {
  status_ini 2
  start "\"$tolvane_win\""
  poll row_has 5 "$line" || fail "no status line on row 5"
  expect_eq "row 5 (centered: 40 - 20 / 2)" "$(row 5)" "$(spaces 30)$line"
  go
  wait_end
}

case_center_mode_3() {
  status_ini 3
  start "\"$tolvane_win\""
  poll row_has 5 "$line" || fail "no status line on row 5"
  expect_eq "row 5 (ends before XCenter: 40 - 20)" "$(row 5)" "$(spaces 20)$line"
  go
  wait_end
}

# A shorter line after a longer one: the leftover cells take the cell captured at the first
# drawing (a blank in the default colors).
blanking_case() {
  local center_mode=$1 long_column=$2 short_column=$3
  ini city.ini "[App's]" \
    "CommandLine=$child_win 1:234/56,2:345/67.8,@$go_win 1:234/56,,@${go_win}2" \
    "RefreshTime=100" "XCenter=40" "CenterMode=$center_mode" \
    "MarginL=[;C:31" "MarginR=];C:31" 'Divider=" - "' \
    "[City]" "1:234/56=North Bay;C:10" "2:345/*=Harbor;C:79"
  start "\"$tolvane_win\""
  poll row_is 5 "$(spaces "$long_column")$line" || fail "no long line at column $long_column"
  go
  poll row_is 5 "$(spaces "$short_column")[North Bay]" ||
    fail "the shorter line at column $short_column did not replace the long one"
  expect_eq "row 5 colors after blanking" "$(row_colors 5)" "[@97/44|North Bay@92/40|]@97/44"
  touch "$work/go2"
  wait_end
}
case_blanking() { blanking_case 1 40 40; }
case_blanking_centered() { blanking_case 2 30 35; }

# The child sets its title only once the program has had its first refresh, so that the two never
# race: from then on the program writes the title only where the caption is missing.
title_case() {
  local mode=$1 caption=$2 first=$3 expected=$4
  ini city.ini "[App's]" \
    "CommandLine=$child_win 1:234/56,,@$go_win 1:234/56,,600,ChildTitle" \
    "RefreshTime=100" "Caption=$caption" "CaptionMode=$mode" \
    "[City]" "1:234/56=North Bay"
  start "\"$tolvane_win\""
  poll title_is "$first" || fail "title [$(pane_title)] before the child's, expected [$first]"
  go
  poll title_is "$expected" || fail "title [$(pane_title)], expected [$expected]"
  wait_end
  expect_eq "title after some more refreshes" "$(pane_title)" "$expected"
}
case_title_prefix() { title_case 1 '"Tlv: "' "Tlv: " "Tlv: ChildTitle"; }
case_title_whole() { title_case 2 'Tlv Status' "Tlv Status" "Tlv Status"; }
case_title_suffix() { title_case 3 '" - Tlv"' " - Tlv" "ChildTitle - Tlv"; }

# The start failure: the message has no line feed, the status is -1 (255 in the shell).
case_start_failure() {
  local program='Z:\no\such\dir\prog.exe'
  start "\"$tolvane_win\" -run:$program"
  wait_end
  expect_eq "row 0" "$(row 0)" "Can't execute $program"
  local message="Can't execute $program "
  expect_eq "cursor (no line feed after the message)" "$(cursor)" "${#message},0"
  expect_eq "exit status" "$(exit_status)" 255
  expect_eq "row 1" "$(row 1)" ""
  expect_reason "tolvane: program not found: $program (no such file)"
}

# The reason on standard error, which the pane's script sends to wine-stderr.log with Wine's own.
expect_reason() {  # line
  grep -qxF -- "$1" <(tr -d '\r' <"$work/wine-stderr.log") ||
    fail "standard error has no line [$1]"
}

# No program at all: the command line is the lone appended blank.
case_start_failure_no_program() {
  start "\"$tolvane_win\""
  wait_end
  expect_eq "row 0" "$(row 0)" "Can't execute"
  expect_eq "cursor (after \"Can't execute\" and two blanks)" "$(cursor)" "15,0"
  expect_eq "exit status" "$(exit_status)" 255
  expect_reason "tolvane: no program to run: no -run: option and no CommandLine in [App's] of \
.\\city.ini (no such file)"
}

# The additional file answers only what the main file does not set.
case_additional_file() {
  ini city.ini "[App's]" 'AddIniFile=.\add.ini' \
    "CommandLine=$child_win 1:234/56,2:345/67.8,@$go_win" \
    "RefreshTime=100" "XCenter=40" "CenterMode=1" \
    "[City]" "1:234/56=Main Place"
  ini add.ini "[App's]" 'CommandLine=Z:\no\such\prog.exe' "XCenter=10" "CenterMode=3" \
    "MarginL=<;C:31" \
    "[City]" "1:234/56=Add Place" "2:345/67.8=Add Only;C:79"
  start "\"$tolvane_win\""
  poll row_has 5 "Main Place" || fail "no status line on row 5"
  expect_eq "row 5" "$(row 5)" "$(spaces 40)<Main Place->Add Only"
  expect_eq "row 5 colors" "$(row_colors 5)" "<@97/44|Main Place->@93/40|Add Only@97/41"
  go
  wait_end
  expect_eq "exit status" "$(exit_status)" 0
}

# -run: with a quoted program path that holds a blank: the child starts in the program's
# directory, without the quote.
case_appdir_quoted() {
  local dir="$work/dir with blank"
  mkdir -p "$dir" && cp "$child_exe" "$dir/"
  ini city.ini "[App's]" "RefreshTime=100" "[City]" "1:234/56=North Bay"
  start "\"$tolvane_win\" -run:\"$(winpath "$dir")\\$(basename "$child_exe")\" -report 1:234/56,,@go"
  poll row_has 5 "North Bay" || fail "the child did not run under tolvane"
  expect_eq "row 8 (the child's directory)" "$(row 8)" "cwd=$(winpath "$dir")"
  touch "$dir/go"
  wait_end
  expect_eq "exit status" "$(exit_status)" 0
}

# -run: whose last '/' is that of a switch of the child: the child still starts in the directory
# of its program.
case_appdir_switch() {
  local dir="$work/bin"
  mkdir -p "$dir" && cp "$child_exe" "$dir/"
  ini city.ini "[App's]" "RefreshTime=100" "[City]" "1:234/56=North Bay"
  start "\"$tolvane_win\" -run:$(winpath "$dir")\\$(basename "$child_exe") -report 1:234/56,,@go /x"
  poll row_has 5 "North Bay" || fail "the child did not run under tolvane"
  expect_eq "row 8 (the child's directory)" "$(row 8)" "cwd=$(winpath "$dir")"
  expect_eq "row 9 (the child's arguments)" "$(row 9)" "args=-report|1:234/56,,@go|/x"
  touch "$dir/go"
  wait_end
  expect_eq "exit status" "$(exit_status)" 0
}

# A caption in the OEM code page 866 shows as Cyrillic in the title, and a place name in it as
# Cyrillic on the screen.
case_caption_cp866() {
  russian_locale
  local privet=$'\x8f\xe0\xa8\xa2\xa5\xe2' moskva=$'\x8c\xae\xe1\xaa\xa2\xa0'
  ini city.ini "[App's]" "CommandLine=$child_win 1:234/56,,@$go_win" "RefreshTime=100" \
    "Caption=$privet" "CaptionMode=2" "XCenter=40" "CenterMode=1" \
    "[City]" "1:234/56=$moskva"
  start "\"$tolvane_win\"" ru_RU.UTF-8
  poll title_is "Привет" || fail "title [$(pane_title)], expected [Привет]"
  poll row_has 5 "Москва" || fail "no Cyrillic place name on row 5"
  expect_eq "row 5" "$(row 5)" "$(spaces 40)Москва"
  go
  wait_end
}

# The demo child: nodeview shows two addresses and ends by itself with exit code 7.
case_demo_nodeview() {
  [[ -n "$nodeview_exe" ]] || fail "no nodeview.exe given"
  ini city.ini "[App's]" \
    "CommandLine=$(winpath "$nodeview_exe") -p -i 60 -t 3 -x 7 1:234/56 2:345/67.8" \
    "RefreshTime=100" "XCenter=40" "CenterMode=1" 'Divider=" - "' \
    "[City]" "1:234/56=North Bay" "2:345/*=Harbor"
  start "\"$tolvane_win\""
  poll row_is 5 "$(spaces 40)North Bay - Harbor" || fail "no status line over nodeview"
  wait_end
  expect_eq "exit status (nodeview's)" "$(exit_status)" 7
  tmx capture-pane -p -t main | grep -qx "Exiting Tolvane ver 1.5" || fail "no farewell"
}

# --- bad input: each ends as designed (a default, a cut, or the start failure), never a crash or
# a hang. Each case makes several runs, one pane each.

# Ends the pane of the run before, so that the next start begins on a clean screen.
next_run() {
  tmx kill-session -t main 2>/dev/null
  rm -f "$work/rc" "$work/go" "$work/go2"
}

repeat_char() { printf "%${2}s" '' | tr ' ' "$1"; }

# A text as the console shows it written from the top left corner: 80 cells a row, the rows after
# the first continuing it; the cursor stands after its last character.
expect_screen_text() {  # what, text
  local what=$1 text=$2 r=0 chunk
  local length=${#text}
  while [[ -n "$text" ]]; do
    chunk=${text:0:80}
    text=${text:80}
    expect_eq "$what: row $r" "$(row "$r")" "$(sed 's/ *$//' <<<"$chunk")"
    r=$((r + 1))
  done
  expect_eq "$what: cursor" "$(cursor)" "$((length % 80)),$((length / 80))"
}

# The start failure: the message, then status -1 (255 in the shell).
expect_start_failure() {  # what, command line as the program took it
  wait_end
  expect_screen_text "$1" "Can't execute $2"
  expect_eq "$1: exit status" "$(exit_status)" 255
}

# The child's end, passed through: its last line, the farewell after it, its status.
expect_child_end() {  # what
  wait_end
  expect_eq "$1: row 10 (the child's last line)" "$(row 10)" "child done"
  expect_eq "$1: row 11 (the farewell)" "$(row 11)" "Exiting Tolvane ver 1.5"
  expect_eq "$1: exit status (the child's)" "$(exit_status)" 7
}

# A child that shows both addresses until go, then sets its title and shows them until go2. With
# Caption "Tlv: " as prefix, the title "Tlv: Child" proves a refresh that saw both rows.
settled_child="$child_win -exit:7 1:234/56,2:345/67.8,@$go_win 1:234/56,2:345/67.8,@${go_win}2,Child"
settle() {
  poll title_is "Tlv: " || fail "$1: no first refresh (title [$(pane_title)])"
  go
  poll title_is "Tlv: Child" || fail "$1: no refresh after the child's rows (title [$(pane_title)])"
}
finish_settled() {
  touch "$work/go2"
  expect_child_end "$1"
}

# Every text value at ten times its field, and the -ini: option at ten times its field: each is cut
# to its field. The place is cut to 198 characters and the line to 199, which the console wraps
# into the next rows; the caption to 279 characters; the additional file name is cut and names no
# file; a settings file name too long to open gives every setting its default.
case_bad_values_wide() {
  ini city.ini "[App's]" "CommandLine=$child_win -exit:7 1:234/56,2:345/67.8,@$go_win" \
    "RefreshTime=100" "XCenter=0" "CenterMode=1" "CaptionMode=2" \
    "Caption=$(repeat_char T 2800)" "Divider=D$(repeat_char d 2799)" \
    "MarginR=$(repeat_char R 2800);C:31" "AddIniFile=Z:\\$(repeat_char a 7800)" \
    "[City]" "1:234/56=$(repeat_char P 2000)" "2:345/67.8=$(repeat_char Q 2000)"
  start "\"$tolvane_win\""
  poll row_has 7 "D" || fail "no status line on rows 5 to 7"
  expect_eq "row 5 (the place, cut)" "$(row 5)" "$(repeat_char P 80)"
  expect_eq "row 6" "$(row 6)" "$(repeat_char P 80)"
  expect_eq "row 7 (198 of the place and the divider's first: 199)" "$(row 7)" \
    "$(repeat_char P 38)D"
  expect_eq "row 8 (nothing past the line's capacity)" "$(row 8)" ""
  expect_eq "title (the caption, cut)" "$(pane_title)" "$(repeat_char T 279)"
  go
  expect_child_end "values at ten times their fields"

  next_run
  start "\"$tolvane_win\" -ini:.\\$(repeat_char y 7800) -run:$child_win -exit:7 1:234/56,,@$go_win"
  poll row_is 0 "TEST CHILD" || fail "the child did not start with a settings file name cut"
  go
  expect_child_end "-ini: at ten times its field"
  expect_eq "row 5 (no place table)" "$(row 5)" ""
}

# The child's command line, its directory and the options at ten times their fields: the child
# is not started with a cut command line or directory.
case_bad_start_wide() {
  local program cmdline
  program="Z:\\$(repeat_char c 2800)"
  ini city.ini "[App's]" "CommandLine=$program"
  start "\"$tolvane_win\""
  expect_start_failure "CommandLine at ten times its field (cut to 259)" "${program:0:259} "

  next_run
  cmdline="$child_win -exit:7 1:234/56,,@$go_win"
  ini city.ini "[App's]" "CommandLine=$cmdline" "AppDir=Z:\\$(repeat_char d 2800)"
  start "\"$tolvane_win\""
  expect_start_failure "AppDir at ten times its field (cut: no such directory)" "$cmdline "

  next_run
  ini city.ini "[App's]" "RefreshTime=100"
  program="$child_win -exit:7 $(repeat_char x 2640)"
  start "\"$tolvane_win\" -run:$program"
  expect_start_failure "-run: at ten times its field (cut to 263)" "${program:0:263}"

  next_run
  ini city.ini "[App's]" "CommandLine=$cmdline"
  local extra
  extra=$(repeat_char e 7800)
  start "\"$tolvane_win\" -cml:$extra"
  local whole="$cmdline $extra"
  expect_start_failure "-cml: at ten times its field" "${whole:0:263}"
}

# Starts the test child outside the pane with the options given (-lock: or -pipe:), and waits
# until it holds what they ask for; release_hold ends it and checks its status.
hold() {
  local vars=(WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml=" LC_ALL=C.UTF-8)
  [[ -n "${WINEPREFIX:-}" ]] && vars+=("WINEPREFIX=$WINEPREFIX")
  rm -f "$work/held" "$work/release"
  (cd "$work" && exec env "${vars[@]}" "$wine" "$child_exe" "$@" -touch:held ",,@release") \
    </dev/null >/dev/null 2>&1 &
  locker=$!
  poll test -e "$work/held" || fail "the holding program did not start ($*)"
}
release_hold() {  # what
  touch "$work/release"
  wait "$locker"
  expect_eq "status of $1" "$?" 0
  locker=""
}

# Settings files that are no settings files: a 10 MB line (cut, and the lines after it still
# read); binary bytes, a directory, a FIFO and a named pipe (every setting its default); and an
# additional file that another program holds open with no sharing, the Windows way to make a file
# unreadable (read as absent; the same file, once free, is read).
case_bad_files() {
  local setup=("[App's]" "CommandLine=$child_win -exit:7 1:234/56,2:345/67.8,@$go_win"
    "RefreshTime=100" "XCenter=0" "CenterMode=1")
  ini long.ini "${setup[@]}" "CaptionMode=2" "Caption=$(repeat_char L $((10 << 20)))" \
    "Divider=+" "[City]" "1:234/56=After" "2:345/67.8=Long Line"
  start "\"$tolvane_win\" -ini:.\\long.ini"
  poll row_has 5 "After" || fail "no status line from the lines after the 10 MB line"
  expect_eq "row 5 (after a 10 MB line)" "$(row 5)" "After+Long Line"
  expect_eq "title (the 10 MB caption, cut)" "$(pane_title)" "$(repeat_char L 279)"
  go
  expect_child_end "a 10 MB line"

  python3 -c 'import sys; sys.stdout.buffer.write(bytes(range(256)) * 4096)' >"$work/binary.ini"
  mkdir "$work/dir.ini"
  local file
  for file in binary.ini dir.ini; do
    next_run
    start "\"$tolvane_win\" -ini:.\\$file -run:$child_win -exit:7 1:234/56,,@$go_win"
    poll row_is 0 "TEST CHILD" || fail "$file: the child did not start"
    go
    expect_child_end "$file as the settings file"
    expect_eq "$file: row 5 (no place table)" "$(row 5)" ""
  done

  # A FIFO of Unix, through Wine's drive Z:, and a named pipe of Windows that another program
  # holds open and never writes into: both read as empty, and no read waits for a writer.
  mkfifo "$work/fifo.ini"
  hold -pipe:tolvane-e2e-$$
  local source
  for source in '.\fifo.ini' '\\.\pipe\tolvane-e2e-'"$$"; do
    next_run
    start "\"$tolvane_win\" -ini:$source -run:$child_win -exit:7 1:234/56,,@$go_win"
    poll row_is 0 "TEST CHILD" || fail "$source: the child did not start"
    go
    expect_child_end "$source as the settings file"
  done
  release_hold "the pipe's holder (0: the program opened the pipe)"

  ini city.ini "${setup[@]}" 'AddIniFile=.\locked.ini' "[City]" "1:234/56=Main Place"
  ini locked.ini "[App's]" "MarginL=<" "[City]" "2:345/67.8=Add Only"
  hold -lock:locked.ini
  next_run
  start "\"$tolvane_win\""
  poll row_has 5 "Main Place" || fail "no status line with the additional file held"
  expect_eq "row 5 (the additional file held)" "$(row 5)" "Main Place"
  go
  expect_child_end "the additional file held"
  release_hold "the locking program"

  next_run
  start "\"$tolvane_win\""
  poll row_has 5 "Main Place" || fail "no status line with the additional file free"
  expect_eq "row 5 (the additional file free)" "$(row 5)" "<Main Place->Add Only"
  go
  expect_child_end "the additional file free"
}

# DispHdrNodeX, XCenter and margins far outside the screen. The column of a read or a drawing is
# the low 16 bits, signed; a read off the screen finds nothing, a drawing that starts off the
# screen writes nothing, and one that runs past the right edge goes on at the next row, as the
# console writes.
case_bad_positions() {
  local long_l long_r
  long_l=$(repeat_char '<' 150)
  long_r=$(repeat_char '>' 150)
  # settings; rows 5, 6 and 7 expected ("-": the status line is nowhere on the screen)
  local cases=(
    "DispHdrNodeX=65580|North Bay - Harbor||"
    "DispHdrNodeX=99999|-"
    "DispHdrNodeX=-1|-"
    "DispHdrNodeX=-99999|-"
    "XCenter=65546|          North Bay - Harbor||"
    "XCenter=99999|-"
    "XCenter=-99999|-"
    "XCenter=70|$(spaces 70)North Bay|- Harbor|"
    "XCenter=5;CenterMode=3|-"
    "MarginL=$long_l;MarginR=$long_r|${long_l:0:80}|${long_l:0:70}North Bay|- Harbor$(repeat_char '>' 31)"
    "MarginL=$long_l;MarginR=$long_r;CenterMode=2;XCenter=40|-"
  )
  local entry values expected key_values=() rows=() r
  for entry in "${cases[@]}"; do
    values=${entry%%|*}
    expected=${entry#*|}
    IFS=';' read -r -a key_values <<<"$values"
    next_run
    # The values of the case first: the first of two equal keys is the one read.
    ini city.ini "[App's]" "${key_values[@]}" "CommandLine=$settled_child" "RefreshTime=100" \
      'Caption="Tlv: "' "CaptionMode=1" "XCenter=0" "CenterMode=1" 'Divider=" - "' \
      "[City]" "1:234/56=North Bay" "2:345/*=Harbor"
    start "\"$tolvane_win\""
    settle "${values:0:40}"
    if [[ "$expected" == "-" ]]; then
      if tmx capture-pane -p -t main | grep -q "Harbor"; then
        fail "${values:0:40}: a status line drawn, expected none"
      fi
    else
      IFS='|' read -r -a rows <<<"$expected|"
      for r in 0 1 2; do
        expect_eq "${values:0:40}: row $((5 + r))" "$(row $((5 + r)))" "${rows[r]:-}"
      done
    fi
    finish_settled "${values:0:40}"
  done
}

# RefreshTime below 100 refreshes every 500 ms; any other is taken as the profile reader gives it,
# which keeps the low 32 bits of the digits (4294967295 is -1, 999999999999999999999 is -559939585,
# 99999999999 is 1215752191): a huge one gives no refresh within the child's life, and the child's
# end still ends the wait at once.
case_bad_refresh_times() {
  local value
  for value in -5 0 99 4294967295 999999999999999999999; do
    next_run
    ini city.ini "[App's]" "CommandLine=$child_win -exit:7 1:234/56,,@$go_win" \
      "RefreshTime=$value" "XCenter=0" "CenterMode=1" "[City]" "1:234/56=North Bay"
    start "\"$tolvane_win\""
    poll row_is 5 "North Bay" || fail "RefreshTime=$value: no status line"
    go
    expect_child_end "RefreshTime=$value"
  done
  for value in 2147483647 99999999999; do
    next_run
    ini city.ini "[App's]" "CommandLine=$child_win -exit:7 1:234/56,,1500" \
      "RefreshTime=$value" "XCenter=0" "CenterMode=1" "[City]" "1:234/56=North Bay"
    start "\"$tolvane_win\""
    expect_child_end "RefreshTime=$value"
    expect_eq "RefreshTime=$value: row 5 (no refresh in 1.5 s)" "$(row 5)" ""
  done
}

# The child's program a directory, a file that is no executable (one with a text name, one named
# .exe), blanks or nothing: the start failure, never a hang.
case_bad_programs() {
  mkdir -p "$work/prog.dir"
  printf 'just text\r\n' >"$work/notes.txt"
  printf 'MZ but no program\r\n' >"$work/fake.exe"
  local program
  for program in "$(winpath "$work/prog.dir")" "$(winpath "$work")\\notes.txt" \
    "$(winpath "$work")\\fake.exe" '.\city.ini'; do
    next_run
    ini city.ini "[App's]" "CommandLine=$program" "RefreshTime=100"
    start "\"$tolvane_win\""
    expect_start_failure "CommandLine=$program" "$program "
    next_run
    start "\"$tolvane_win\" -run:$program"
    expect_start_failure "-run:$program" "$program "
  done
  for program in "CommandLine=" "CommandLine=   "; do
    next_run
    ini city.ini "[App's]" "$program" "RefreshTime=100"
    start "\"$tolvane_win\""
    expect_start_failure "[$program]" " "
  done
  next_run
  start "\"$tolvane_win\" -run:"
  expect_start_failure "an empty -run:" " "
}

if ! declare -F "case_$case_name" >/dev/null; then
  echo "unknown case: $case_name"
  exit 2
fi
"case_$case_name"
echo "PASS [$case_name]"
