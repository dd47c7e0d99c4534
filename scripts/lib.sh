# Shared by the project scripts: package installation and build helpers.
# shellcheck shell=bash

root_dir() { cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd; }

# Installs the Debian packages listed in the given files of scripts/packages/ that are missing.
# As root they are installed with apt-get; otherwise the command to run is printed and 1 returned.
ensure_packages() {
  local root missing=() list pkg
  local -A seen=()
  root=$(root_dir)
  for list in "$@"; do
    while read -r pkg; do
      [[ -z "$pkg" || "$pkg" == \#* || -n "${seen[$pkg]:-}" ]] && continue
      seen[$pkg]=1
      dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
    done < "$root/scripts/packages/$list"
  done
  [[ ${#missing[@]} -eq 0 ]] && return 0
  if [[ $(id -u) -eq 0 ]]; then
    echo "Installing: ${missing[*]}"
    if [[ ! -e /var/lib/tolvane-apt-updated ]]; then
      apt-get update -qq >/dev/null && touch /var/lib/tolvane-apt-updated
    fi
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
  else
    echo "Missing packages. Install them with:"
    echo "  sudo apt-get install -y ${missing[*]}"
    return 1
  fi
}

jobs_count() { nproc 2>/dev/null || echo 2; }

# A stage that passes without doing part of its work names that part: scripts/test shows it as
# skipped in its summary. Prints the reason too.
skipped_part() {
  echo "  skipped: $1"
  if [[ -n "${TOLVANE_STAGE_SKIPS:-}" ]]; then
    echo "$1" >>"$TOLVANE_STAGE_SKIPS"
  fi
}

# Runs ctest with the given arguments and names each test that it skipped (status 77, or not run)
# with skipped_part, since ctest itself passes such a run. Returns ctest's status.
run_ctest() {
  local log rc name
  log=$(mktemp "${TMPDIR:-/tmp}/tolvane-ctest.XXXXXX")
  rc=0
  ctest "$@" | tee "$log" || rc=${PIPESTATUS[0]}
  while read -r name; do
    skipped_part "test $name"
  done < <(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (\(Skipped\|Not Run\|Disabled\))$/\1/p' "$log" | sort -u)
  rm -f "$log"
  return "$rc"
}
