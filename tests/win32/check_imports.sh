#!/usr/bin/env bash
# The Windows programs are linked statically: each may import system DLLs only.
#   check_imports.sh OBJDUMP PROGRAM...
set -uo pipefail
objdump=$1
shift
allowed=" KERNEL32.dll USER32.dll msvcrt.dll "
status=0
for program in "$@"; do
  imports=$("$objdump" -p "$program" | awk '/DLL Name:/ { print $3 }')
  if [[ -z "$imports" ]]; then
    echo "FAIL $(basename "$program"): no import table read"
    status=1
  fi
  for dll in $imports; do
    if [[ "$allowed" != *" $dll "* ]]; then
      echo "FAIL $(basename "$program") imports $dll"
      status=1
    fi
  done
  printf '%s: %s\n' "$(basename "$program")" "${imports//$'\n'/ }"
done
exit $status
