#!/usr/bin/env bash
# Runs the engine benchmark against dd on the same files and prints the
# throughput ratios (ours / dd):
#   1. clone, files in the page cache          (target >= 0.95)
#   2. clone, page cache bypassed (O_DIRECT)   (target >= 1.0, CPU per byte <= dd)
#   3. wipe, one zero pass                     (target >= 0.95)
#   4. wipe, one random pass                   (target >= 3 x dd from /dev/urandom;
#                                               >= 0.9 x our zero pass with both
#                                               confined to two cores)
#   5. clone + read-back verification, O_DIRECT (time ratio to the clone alone,
#                                               target <= 2.1; also the cost of
#                                               only recording the chunk hashes)
# Our clone and wipe end with the flush the engines always make, so the dd
# runs they are compared with end with one too (conv=fsync); the page-cache
# clone and the zero pass are also shown against plain dd.
#
# Usage: bench/engines/compare_dd.sh [path/to/velmora-bench]
#   SIZE_MIB (default 2048) sets the file size, REPS (default 3) the runs per
#   command (interleaved; the median counts), TMPDIR the folder for the files
#   (it must allow O_DIRECT, so not a tmpfs).
#
# bench/engines/compare_dd.sh --loop [path/to/velmora-cli]
#   (root) the whole program instead: velmora-cli clone disk: -> disk: between
#   two loop devices attached with --direct-io=on, against
#   dd bs=8M iflag=direct oflag=direct conv=fsync on the same devices.
#   SIZE_MIB defaults to 1024 there.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
if [ "${1:-}" = "--loop" ]; then
  shift
  source "$here/compare_dd_loop.sh"
  exit
fi
bench=${1:-$here/../../build/linux/bench/engines/velmora-bench}
[ -x "$bench" ] || { echo "velmora-bench not found at $bench (build it or pass its path)" >&2; exit 2; }
size_mib=${SIZE_MIB:-2048}
reps=${REPS:-3}
count=$((size_mib / 8))
bytes=$((count * 8 * 1024 * 1024))

work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-compare.XXXXXX")
trap 'rm -rf "$work"' EXIT
src=$work/src.bin
dst=$work/dst.bin

echo "files: 2 x $((bytes / 1024 / 1024)) MiB in $work; $reps interleaved runs per command, median"
dd if=/dev/urandom of="$src" bs=8M count="$count" status=none
dd if=/dev/zero of="$dst" bs=8M count="$count" status=none
sync
cat "$src" "$dst" >/dev/null  # both files into the page cache

# The commands compared, one function each.
clone_ours()     { "$bench" clone "$src" "$dst"; }
clone_dd_sync()  { dd if="$src" of="$dst" bs=8M conv=notrunc,fsync status=none; }
clone_dd()       { dd if="$src" of="$dst" bs=8M conv=notrunc status=none; }
direct_ours()    { "$bench" clone "$src" "$dst" --direct; }
direct_dd()      { dd if="$src" of="$dst" bs=8M iflag=direct oflag=direct conv=notrunc status=none; }
zero_ours()      { "$bench" wipe "$dst" zero; }
zero_dd_sync()   { dd if=/dev/zero of="$dst" bs=8M count="$count" conv=notrunc,fsync status=none; }
zero_dd()        { dd if=/dev/zero of="$dst" bs=8M count="$count" conv=notrunc status=none; }
random_ours()    { "$bench" wipe "$dst" random; }
random_dd_sync() { dd if=/dev/urandom of="$dst" bs=8M count="$count" conv=notrunc,fsync status=none; }
# Two cores only: the writer and the generator must share them.
zero_2cores()    { taskset -c 0,1 "$bench" wipe "$dst" zero; }
random_2cores()  { taskset -c 0,1 "$bench" wipe "$dst" random; }
hash_direct()    { "$bench" clone "$src" "$dst" --direct --hash; }
verify_direct()  { "$bench" clone "$src" "$dst" --direct --verify; }

# One run of a command: "wall user sys" in seconds, after a sync so that no
# earlier dirty pages are written back during it.
timed() {
  sync
  local TIMEFORMAT='%R %U %S' out
  out=$( { time "$1" >/dev/null 2>&1; } 2>&1 ) || { echo "failed: $1" >&2; exit 1; }
  echo "$out"
}

declare -A runs wall cpu
# measure CMD... : REPS rounds, each running every CMD once in turn.
measure() {
  local c r
  for ((r = 0; r < reps; r++)); do
    for c in "$@"; do runs[$c]+="$(timed "$c")"$'\n'; done
  done
  for c in "$@"; do
    wall[$c]=$(printf '%s' "${runs[$c]}" | awk '{ print $1 }' | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
    cpu[$c]=$(printf '%s' "${runs[$c]}" | awk '{ print $2 + $3 }' | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
  done
}

mbps() { awk -v b="$bytes" -v s="$1" 'BEGIN { printf "%.0f", b / s / 1e6 }'; }
# report LABEL OURS OTHER TARGET: throughput ratio = other's time / our time
report() {
  printf '%-46s ours %6s MB/s  other %6s MB/s  ratio %5.2fx  (target >= %s)\n' "$1" \
    "$(mbps "${wall[$2]}")" "$(mbps "${wall[$3]}")" \
    "$(awk -v a="${wall[$2]}" -v b="${wall[$3]}" 'BEGIN { print b / a }')" "$4"
}

# Our clone flushes the target before it reports success, so dd must too.
measure clone_ours clone_dd_sync clone_dd
report "1. clone, page cache (dd bs=8M, conv=fsync)" clone_ours clone_dd_sync 0.95
report "   clone, page cache (dd bs=8M, no fsync)" clone_ours clone_dd "- (dd keeps it in cache)"

measure direct_ours direct_dd
report "2. clone, O_DIRECT (dd iflag/oflag=direct)" direct_ours direct_dd 1.0
printf '%-46s ours %6.3f s   dd    %6.3f s    ratio %5.2fx  (target <= 1.0)\n' \
  "   CPU seconds (user + sys), median run" "${cpu[direct_ours]}" "${cpu[direct_dd]}" \
  "$(awk -v a="${cpu[direct_ours]}" -v b="${cpu[direct_dd]}" 'BEGIN { print a / b }')"

measure zero_ours zero_dd_sync zero_dd random_ours random_dd_sync
report "3. wipe zero (dd /dev/zero, conv=fsync)" zero_ours zero_dd_sync 0.95
report "   wipe zero (dd /dev/zero, no fsync)" zero_ours zero_dd "- (dd keeps it in cache)"
report "4. wipe random (dd /dev/urandom, conv=fsync)" random_ours random_dd_sync 3

measure zero_2cores random_2cores
report "   wipe random vs our wipe zero, 2 cores" random_2cores zero_2cores 0.9

measure direct_ours hash_direct verify_direct
# time ratios (ours with more work / the clone alone); lower is better
tratio() {
  printf '%-46s %6.3f s vs %6.3f s   ratio %5.2fx  (target <= %s)\n' "$1" "${wall[$2]}" \
    "${wall[$3]}" "$(awk -v a="${wall[$2]}" -v b="${wall[$3]}" 'BEGIN { print a / b }')" "$4"
}
tratio "5. clone + verify vs clone, O_DIRECT" verify_direct direct_ours 2.1
tratio "   clone recording hashes vs clone, O_DIRECT" hash_direct direct_ours "1.0 (no measurable cost)"
