#!/usr/bin/env bash
# Profiles the frames stream through Tolvane with libvterm's own functions named: the installed
# libvterm has no symbols, so this builds the same version from Debian's source with -O2 -g,
# runs Tolvane on it (LD_LIBRARY_PATH) under callgrind and writes the instructions by function,
# libvterm's and Tolvane's, exclusive and inclusive, to OUT_DIR/profile-libvterm.txt (the raw
# callgrind file beside it). Not run by scripts/bench; needs curl, gcc, valgrind and Debian's
# mirror. BIN_DIR is the bin directory of a build made with -DCMAKE_BUILD_TYPE=RelWithDebInfo
# -DTOLVANE_BUILD_BENCH=ON.
#
# Usage: bench/profile_libvterm.sh BIN_DIR OUT_DIR [BYTES]   (BYTES of the stream, 4000000 unless told)
set -euo pipefail
bin=$(realpath "$1")
mkdir -p "$2"
out=$(realpath "$2")
bytes=${3:-4000000}
here=$(cd "$(dirname "$0")" && pwd)
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}

# The source of the installed libvterm0: its Debian version, the upstream part before the dash.
debian_version=$(dpkg-query -W -f '${source:Version}' libvterm0)
upstream=${debian_version%-*}
src="$out/libvterm-$upstream"
if [[ ! -f $src/out/libvterm.so.0 ]]; then
  mkdir -p "$out"
  curl -fsS -o "$out/libvterm.orig.tar.gz" "$mirror/pool/main/libv/libvterm/libvterm_$upstream.orig.tar.gz"
  curl -fsS -o "$out/libvterm.debian.tar.xz" \
    "$mirror/pool/main/libv/libvterm/libvterm_$debian_version.debian.tar.xz"
  tar -C "$out" -xzf "$out/libvterm.orig.tar.gz"
  tar -C "$src" -xJf "$out/libvterm.debian.tar.xz"
  if [[ -f $src/debian/patches/series ]]; then
    while read -r patch; do
      [[ -z $patch || $patch == \#* ]] || patch -d "$src" -p1 <"$src/debian/patches/$patch"
    done <"$src/debian/patches/series"
  fi
  mkdir -p "$src/out"
  # The flags of Debian's build, with the symbols kept.
  gcc -O2 -g -fPIC -shared -std=c99 -I"$src/include" -fstack-protector-strong -D_FORTIFY_SOURCE=2 \
    -Wl,-soname,libvterm.so.0 -o "$src/out/libvterm.so.0" "$src"/src/*.c 2>/dev/null
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tolvane-profile.XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 "$here/process_bench.py" --bin "$bin" --lib "$bin" --write-settings "$work"
data="$out/callgrind-frames.out"
(cd "$work" && LD_LIBRARY_PATH="$src/out" "$bin/pty_run" -- \
  valgrind -q --tool=callgrind --callgrind-out-file="$data" \
  "$bin/tolvane" "-run:$bin/stream_gen frames $bytes" >/dev/null)

tidy() {
  sed -e "s|$src/||g" -e 's|/[^ ]*/src/platform/posix/||g' -e 's| \[[^]]*\]||' \
    -e 's/(anonymous namespace):://g' -e 's/tolvane::posix:://g' | cut -c1-150
}
{
  echo "frames stream, $bytes bytes through Tolvane, libvterm $debian_version built with -O2 -g"
  echo
  echo "Exclusive (the function itself):"
  callgrind_annotate --auto=no "$data" | sed -n '/PROGRAM TOTALS/p;/file:function/,$p' | sed -n '1p;4,26p' | tidy
  echo
  echo "Inclusive (with what it calls):"
  callgrind_annotate --auto=no --inclusive=yes "$data" | sed -n '/file:function/,$p' |
    grep -E 'tolvane::|src/[a-z]+\.c:' | sed -E 's#  [^ (]*/([a-z_]+\.(c|cpp)):#  \1:#' |
    awk '!seen[$3]++' | head -22 | tidy
} >"$out/profile-libvterm.txt"
echo "$out/profile-libvterm.txt"
