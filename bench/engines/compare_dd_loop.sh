# The --loop mode of compare_dd.sh: the whole command on real block devices.
# Two loop devices over files (attached with --direct-io=on, so the host's
# page cache is out of the way as on a real disk); ours is
# `velmora-cli clone --source disk:SRC --target disk:DST`, timed as a whole
# process and by the job's own "seconds", against
# `dd if=SRC of=DST bs=8M iflag=direct oflag=direct conv=fsync`.
# Sourced by compare_dd.sh with the rest of its arguments.

cli=$(readlink -f "${1:-$here/../../build/linux/src/tools/velmora-cli}")
[ -x "$cli" ] || { echo "velmora-cli not found at $cli (build it or pass its path)" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "--loop needs root (loop devices)" >&2; exit 2; }
size_mib=${SIZE_MIB:-1024}
reps=${REPS:-3}
count=$((size_mib / 8))
bytes=$((count * 8 * 1024 * 1024))

work=$(mktemp -d "${TMPDIR:-/var/tmp}/velmora-compare-loop.XXXXXX")
loops=()
detach_ours() {
  local dev
  for dev in "${loops[@]}"; do
    # Only while it is still backed by our file: a freed number may be reused.
    case $(cat "/sys/block/${dev#/dev/}/loop/backing_file" 2>/dev/null) in
      "$work"/*) losetup -d "$dev" ;;
    esac
  done
  rm -rf --one-file-system "$work"
}
trap detach_ours EXIT

dd if=/dev/urandom of="$work/src.img" bs=8M count="$count" status=none
truncate -s "$bytes" "$work/dst.img"
dd if=/dev/zero of="$work/dst.img" bs=8M count="$count" conv=notrunc status=none
sync
src=$(losetup --find --show --direct-io=on "$work/src.img")
loops+=("$src")
dst=$(losetup --find --show --direct-io=on "$work/dst.img")
loops+=("$dst")
echo "devices: $src -> $dst, $((bytes / 1024 / 1024)) MiB each (--direct-io=on); $reps interleaved runs, median"

export VELMORA_DEVICES="$src,$dst" VELMORA_REPORTS_DIR="$work/reports" TMPDIR="$work"
name=$(awk -F'\t' -v d="$dst" '$1 == "clone-targets-disk" && $3 == d { print $2; exit }' <("$cli" list))
[ -n "$name" ] || { echo "velmora-cli list does not offer $dst as a target" >&2; exit 1; }
name=${name#* — }
name=${name% (*}

ours() {
  "$cli" clone --source "disk:$src" --target "disk:$dst" --confirm "$name" \
    >"$work/ours.json" 2>"$work/ours.log" || { echo "velmora-cli failed:" >&2; tail -5 "$work/ours.log" >&2; exit 1; }
  python3 -c 'import json, sys; print(json.loads(open(sys.argv[1]).read().splitlines()[-1])["seconds"])' \
    "$work/ours.json" >>"$work/ours.seconds"
}
theirs() { dd if="$src" of="$dst" bs=8M iflag=direct oflag=direct conv=fsync status=none; }

wall_of() { local TIMEFORMAT='%R'; { time "$1" >/dev/null 2>&1; } 2>&1; }
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ours_wall="" dd_wall=""
for ((r = 0; r < reps; r++)); do
  sync
  ours_wall+="$(wall_of ours)"$'\n'
  sync
  dd_wall+="$(wall_of theirs)"$'\n'
done
o=$(printf '%s' "$ours_wall" | median)
d=$(printf '%s' "$dd_wall" | median)
j=$(median <"$work/ours.seconds")
mbps() { awk -v b="$bytes" -v s="$1" 'BEGIN { printf "%.0f", b / s / 1e6 }'; }
printf '%-46s ours %6s MB/s  dd %6s MB/s  ratio %5.2fx  (target >= 1.0)\n' \
  "clone disk -> disk, loop devices, O_DIRECT" "$(mbps "$o")" "$(mbps "$d")" \
  "$(awk -v a="$o" -v b="$d" 'BEGIN { print b / a }')"
printf '%-46s ours %6s MB/s  dd %6s MB/s  ratio %5.2fx  (%.3f s of the command'"'"'s %.3f s)\n' \
  "   the job alone (its JSON seconds), median" "$(mbps "$j")" "$(mbps "$d")" \
  "$(awk -v a="$j" -v b="$d" 'BEGIN { print b / a }')" "$j" "$o"
