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
cleanup() {
  tmx kill-server 2>/dev/null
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
  local vars=(WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml=" "LC_ALL=$locale")
  [[ -n "${WINEPREFIX:-}" ]] && vars+=("WINEPREFIX=$WINEPREFIX")
  [[ -n "${locale_path:-}" ]] && vars+=("LOCPATH=$locale_path")
  {
    echo "cd $(printf '%q' "$work") || exit"
    printf 'env'
    printf ' %q' "${vars[@]}" "$wine" "$launcher_exe" cmdline.txt
    echo ' 2>wine-stderr.log'
    echo 'echo $? >rc'
    echo "tmux -L $socket wait-for -S ended"
    echo 'exec sleep 600'
  } >"$work/pane.sh"
  tmx new-session -d -s main -x 80 -y 25 -c "$work" "bash $(printf '%q' "$work/pane.sh")" ||
    fail "tmux did not start"
}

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
}

# No program at all: the command line is the lone appended blank.
case_start_failure_no_program() {
  start "\"$tolvane_win\""
  wait_end
  expect_eq "row 0" "$(row 0)" "Can't execute"
  expect_eq "cursor (after \"Can't execute\" and two blanks)" "$(cursor)" "15,0"
  expect_eq "exit status" "$(exit_status)" 255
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

if ! declare -F "case_$case_name" >/dev/null; then
  echo "unknown case: $case_name"
  exit 2
fi
"case_$case_name"
echo "PASS [$case_name]"
