# The stand's own resources: a work folder, the loop devices it attaches, the
# mounts and FUSE exports it makes, and the clean-up that undoes exactly those.
# The machine is shared, so nothing here ever touches a device the stand did
# not attach in this run: every write goes through assert_own_loop.
# Sourced by run.sh; needs STAND_WORK (the run's temporary folder).

# Every loop this run attached: "DEVICE<TAB>BACKING-FILE" lines. A file, so
# that cases running in subshells add to the same list.
OWN_LOOPS_FILE() { echo "$STAND_WORK/own-loops"; }

# The resources of the current case, undone in reverse order by case_cleanup:
# "loop DEV", "mount DIR", "fuse DIR PID".
CASE_RES=""

die() {
  echo "    stand: $*" >&2
  exit 1
}

# The whole disk of a device path: /dev/loop3p1 -> /dev/loop3.
loop_disk_of() {
  local dev=$1
  if [[ $dev =~ ^(/dev/loop[0-9]+)(p[0-9]+)?$ ]]; then
    echo "${BASH_REMATCH[1]}"
  else
    return 1
  fi
}

# Fails (exits the case) unless DEV, or the disk it is a partition of, is a loop
# device this run attached and still backed by the file the stand attached it to
# (a loop detached meanwhile may have been taken by someone else).
assert_own_loop() {
  local dev=$1 disk recorded current
  disk=$(loop_disk_of "$dev") || die "refusing to write to $dev: not a loop device"
  recorded=$(awk -F'\t' -v d="$disk" '$1 == d { f = $2 } END { print f }' "$(OWN_LOOPS_FILE)")
  [ -n "$recorded" ] || die "refusing to write to $dev: the stand did not attach $disk"
  current=$(cat "/sys/block/${disk#/dev/}/loop/backing_file" 2>/dev/null || true)
  [ "$current" = "$recorded" ] || die "refusing to write to $dev: $disk is no longer backed by $recorded"
  if [ "$dev" != "$disk" ]; then
    [ -b "$dev" ] || die "refusing to write to $dev: no such partition device"
  fi
}

# The devices this case attached, comma-separated, for VELMORA_DEVICES.
case_devices() {
  awk '$1 == "loop" { printf "%s%s", sep, $2; sep = "," }' "$CASE_RES"
}

# make_image NAME MIB -> path of a new sparse file in the case's folder
make_image() {
  local f="$CASE_DIR/$1"
  truncate -s "$2M" "$f"
  echo "$f"
}

# attach_loop FILE [losetup options...] -> device path; recorded for clean-up
attach_loop() {
  local file=$1 dev
  shift
  file=$(readlink -f "$file")
  dev=$(losetup --find --show "$@" "$file") || die "losetup failed for $file"
  printf '%s\t%s\n' "$dev" "$file" >>"$(OWN_LOOPS_FILE)"
  echo "loop $dev" >>"$CASE_RES"
  # Whoever had this loop number before may have left partitions registered
  # (a detach keeps them): they would pose as this disk's.
  partx -d "$dev" >/dev/null 2>&1 || true
  echo "$dev"
}

# make_loop NAME MIB [SECTOR-SIZE] [losetup options...] -> device path
make_loop() {
  local name=$1 mib=$2 sector=${3:-512} file
  shift 3 2>/dev/null || shift $#
  file=$(make_image "$name" "$mib")
  attach_loop "$file" --sector-size "$sector" "$@"
}

# The backing file of one of the stand's loops.
backing_of() {
  awk -F'\t' -v d="$1" '$1 == d { f = $2 } END { print f }' "$(OWN_LOOPS_FILE)"
}

# mount_own DEV DIR [mount options...]: a kernel (or ntfs-3g) mount, recorded.
mount_own() {
  local dev=$1 dir=$2
  shift 2
  assert_own_loop "$dev"
  mkdir -p "$dir"
  mount "$@" "$dev" "$dir" || die "mount $dev failed"
  echo "mount $dir" >>"$CASE_RES"
}

umount_own() {
  umount "$1" && sed -i "\\|^mount $1\$|d" "$CASE_RES"
}

# nbd_export NAME FILE [nbdkit options and KEY=VALUE parameters...] -> path of
# a file that serves FILE through nbdkit's file plugin (with the given filters)
# via nbdfuse, ready to attach.
nbd_export() {
  local name=$1 file=$2 dir pid a opts=() params=()
  shift 2
  for a in "$@"; do
    if [[ $a == -* ]]; then opts+=("$a"); else params+=("$a"); fi
  done
  dir="$CASE_DIR/fuse-$name"
  mkdir -p "$dir"
  nbdfuse -P "$dir.pid" "$dir/disk" --command nbdkit -s "${opts[@]}" file "file=$file" \
    "${params[@]}" >"$dir.log" 2>&1 &
  pid=$!
  echo "fuse $dir $pid" >>"$CASE_RES"
  local i
  for ((i = 0; i < 100; i++)); do
    [ -s "$dir.pid" ] && [ -e "$dir/disk" ] && break
    kill -0 "$pid" 2>/dev/null || die "nbdfuse for $name ended: $(cat "$dir.log")"
    sleep 0.1
  done
  [ -e "$dir/disk" ] || die "nbdfuse for $name did not start"
  echo "$dir/disk"
}

detach_loop() {
  local dev=$1 recorded current
  recorded=$(backing_of "$dev")
  current=$(cat "/sys/block/${dev#/dev/}/loop/backing_file" 2>/dev/null || true)
  # Taken over by someone else after an earlier detach: not ours any more.
  [ -n "$recorded" ] && [ "$current" = "$recorded" ] || return 0
  # The partitions first: a detached loop keeps the ones added with partx.
  partx -d "$dev" >/dev/null 2>&1 || true
  losetup -d "$dev" 2>/dev/null || true
}

# Undoes the case's resources, newest first. Runs on every exit of a case.
case_cleanup() {
  [ -n "$CASE_RES" ] && [ -f "$CASE_RES" ] || return 0
  local kind a b
  while read -r kind a b; do
    case $kind in
      mount) umount "$a" 2>/dev/null || umount -l "$a" 2>/dev/null || true ;;
      loop) detach_loop "$a" ;;
      fuse)
        fusermount3 -u "$a" 2>/dev/null || fusermount3 -uz "$a" 2>/dev/null || true
        local i
        for ((i = 0; i < 50; i++)); do kill -0 "$b" 2>/dev/null || break; sleep 0.1; done
        kill "$b" 2>/dev/null || true
        ;;
    esac
  done < <(tac "$CASE_RES")
  : >"$CASE_RES"
}

# Uncached reads of a device or a part of it (offsets and lengths in bytes,
# multiples of 4096): the page cache could hide what is really on the device.
read_direct() {  # DEV [OFFSET LENGTH] -> bytes on stdout
  local dev=$1 off=${2:-0} len=${3:-}
  if [ -z "$len" ]; then len=$(blockdev --getsize64 "$dev"); fi
  dd if="$dev" bs=1M iflag=direct,skip_bytes,count_bytes skip="$off" count="$len" status=none
}

# sha256 of a whole device, read uncached.
device_sum() {
  read_direct "$1" | sha256sum | cut -d' ' -f1
}

# fill_random DEV: random bytes over the whole device (the stand's own write).
fill_random() {
  assert_own_loop "$1"
  dd if=/dev/urandom of="$1" bs=1M oflag=direct status=none iflag=fullblock \
    count=$(($(blockdev --getsize64 "$1") / 1048576))
}

# exclusive_open_ok DEV: an O_EXCL open succeeds (nobody holds the device).
exclusive_open_ok() {
  python3 - "$1" <<'PY'
import os, sys
try:
    os.close(os.open(sys.argv[1], os.O_RDONLY | os.O_EXCL))
except OSError as e:
    print(f"O_EXCL open of {sys.argv[1]}: {e.strerror}", file=sys.stderr)
    sys.exit(1)
PY
}

# Sectors written to a device since it was attached (from sysfs).
sectors_written() {
  awk '{ print $7 }' "/sys/block/$(basename "$1")/stat"
}
