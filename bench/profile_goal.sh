#!/usr/bin/env bash
# Profiles the work behind one goal of bench/RESULTS.md and writes where the time goes to
# RAW/profile-GOAL.txt: with perf (sampled cycles) or callgrind (instructions counted).
#
# Usage: bench/profile_goal.sh perf|callgrind GOAL BIN_DIR RAW_DIR
set -euo pipefail
profiler=$1
goal=$2
bin=$(realpath "$3")
raw=$(realpath "$4")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tolvane-profile.XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 "$here/process_bench.py" --bin "$bin" --lib "$bin" --write-settings "$work"
cd "$work"
report="$raw/profile-$goal.txt"
runs=0
: >"$report"

# Lines of a report, cut to a readable width, the build directories taken off.
tidy() {
  sed -e "s|$bin/||g" -e 's|/usr/lib/x86_64-linux-gnu/||g' -e 's|???:||g' \
    -e 's/std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >/std::string/g' \
    -e 's/(anonymous namespace):://g' -e 's/tolvane::posix:://g' -e 's/__gnu_cxx::__normal_iterator<[^>]*> >/iterator/g' \
    -E -e 's/, std::allocator<[^<>]*> ?//g' -e 's/, std::allocator<[^<>]*<[^<>]*> ?> ?//g' | cut -c1-190
}

# The profiler's command in front of a program; $1 the data file, $2 a function to collect in
# alone (callgrind only), or empty.
wrapper() {
  if [[ $profiler == perf ]]; then
    wrap=(perf record -q -F 2000 -g -o "$1" --)
  else
    wrap=(valgrind -q --tool=callgrind --callgrind-out-file="$1")
    if [[ -n $2 ]]; then
      wrap+=("--toggle-collect=$2")
    fi
  fi
}

# Appends the top of the profile in data file $2 under the heading $1.
annotate() {
  {
    echo "### $1 ($profiler)"
    echo
    echo '```'
    if [[ $profiler == perf ]]; then
      perf report -i "$2" --stdio --no-children --sort symbol --percent-limit 1.5 2>/dev/null |
        grep -v '^#' | grep -v '^$' | head -40 | tidy
    else
      echo "Exclusive (the function itself):"
      callgrind_annotate --auto=no "$2" 2>/dev/null | sed -n '/file:function/,$p' | sed -n '3,16p' | tidy
      echo
      echo "Inclusive (with what it calls), Tolvane's own functions:"
      callgrind_annotate --auto=no --inclusive=yes "$2" 2>/dev/null | grep 'tolvane::' | head -14 | tidy
    fi
    echo '```'
    echo
  } >>"$report"
}

# profile NAME [--collect FUNCTION] [--pty] [--size ROWSxCOLS] -- COMMAND...: runs the command
# under the profiler (on a pty of its own with --pty, of that size with --size) and appends the
# top of the report.
profile() {
  local name=$1 collect="" pty=0 size=24x80
  shift
  while [[ $1 != -- ]]; do
    case $1 in
      --collect) collect=$2; shift ;;
      --pty) pty=1 ;;
      --size) size=$2; shift ;;
    esac
    shift
  done
  shift
  runs=$((runs + 1))
  local data="$work/run-$runs.data"
  wrapper "$data" "$collect"
  if [[ $pty -eq 1 ]]; then
    "$bin/pty_run" --size "$size" -- "${wrap[@]}" "$@" >/dev/null
  else
    "${wrap[@]}" "$@" >/dev/null 2>&1
  fi
  annotate "$name" "$data"
}

# The callers of the heap functions, from the last callgrind run.
heap_callers() {
  local data="$work/run-$runs.data"
  {
    echo "Callers of the allocation functions (count of calls in brackets):"
    echo
    echo '```'
    callgrind_annotate --auto=no --tree=caller "$data" 2>/dev/null |
      awk '/^ *[0-9,]+ .*< / { block = block $0 "\n"; next }
           /\* .*(operator new\(unsigned long\)|:malloc |_M_create|_M_mutate|_M_append\(|_M_realloc_insert)/ { printf "%s%s\n\n", block, $0 }
           { block = "" }' | grep -v '^$' | grep -E 'tolvane::|\*' | head -30 | tidy
    echo '```'
    echo
  } >>"$report"
}

case $goal in
  1)
    profile "miss search, 100,800 entries" --collect '*ReadSettingText*' -- \
      "$bin/reader_bench" --benchmark_filter='^MissSearch/100800$' --benchmark_min_time=0.01
    ;;
  3)
    profile "frames stream, 4 MB through Tolvane" --pty -- \
      "$bin/tolvane" "-run:$bin/stream_gen frames 4000000"
    profile "lines stream, 0.5 MB through Tolvane" --pty -- \
      "$bin/tolvane" "-run:$bin/stream_gen lines 500000"
    ;;
  4)
    profile "idle, 3 s with the status line drawn" --pty -- \
      "$bin/tolvane" "-run:$bin/bench_child idle 3"
    if [[ $profiler == callgrind ]]; then
      heap_callers
    fi
    ;;
  5)
    wrapper "$work/echo.data" ""
    "$bin/echo_latency" 200 -- "${wrap[@]}" "$bin/tolvane" "-run:$bin/bench_child echo" >/dev/null
    annotate "200 echoes through Tolvane" "$work/echo.data"
    ;;
  6)
    profile "start-up to the child's exit" --pty -- \
      "$bin/tolvane" "-run:$bin/bench_child start $work/started"
    ;;
  9)
    profile "logs stream, 10 MB through Tolvane at 80x25, both threads" --pty --size 25x80 -- \
      "$bin/tolvane" "-run:$bin/stream_gen logs 10000000"
    ;;
  10)
    # Memory, whichever profiler counts the time: the heap at its peak (valgrind's massif).
    "$bin/pty_run" --size 200x500 -- valgrind -q --tool=massif \
      --massif-out-file="$work/massif.out" "$bin/tolvane" "-run:$bin/stream_gen logs 2000000" \
      >/dev/null
    {
      echo "### the heap at its peak, 2 MB of colored log lines through Tolvane at 500x200 (massif)"
      echo
      echo '```'
      # The peak's snapshot: its row of totals, then its tree down to the third level.
      ms_print "$work/massif.out" | awk '
        /Detailed snapshots:/ { if (match($0, /[0-9]+ \(peak\)/)) peak = substr($0, RSTART, RLENGTH - 7) }
        peak != "" && $1 == peak && NF == 6 { on = 1; print; next }
        on && /^-+$/ { exit }
        on && /heap allocation|^->|^\| ->|^\| \| ->/ { print }' | head -24 | tidy
      echo '```'
      echo
    } >>"$report"
    ;;
  11)
    profile "logs stream, 10 MB through Tolvane at 500x200, both threads" --pty --size 200x500 -- \
      "$bin/tolvane" "-run:$bin/stream_gen logs 10000000"
    ;;
  2 | 7)
    echo "Not profiled: neither profiler reaches into a program under Wine; the native profile of the same reader is under goal 1." >>"$report"
    ;;
  12)
    echo "Not profiled: this goal counts bytes written, not time." >>"$report"
    ;;
  *)
    echo "Not profiled: no profile is set up for goal $goal." >>"$report"
    ;;
esac
