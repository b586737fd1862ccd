# Faults under real block devices, made with nbdkit and exported as a file by
# nbdfuse, then attached as a loop device: the kernel itself then reports EIO
# at the sectors a ddrescue mapfile names bad, or serves a slow disk.

# ddrescue_map FILE SIZE OFFSET:LENGTH... : a mapfile with those areas bad
# (byte offsets, sorted), everything else rescued.
ddrescue_map() {
  local file=$1 size=$2 pos=0 r off len
  shift 2
  {
    echo "# mapfile"
    echo "0x0 ? 1"
    for r in "$@"; do
      off=${r%%:*} len=${r#*:}
      if [ "$off" -gt "$pos" ]; then printf '0x%x 0x%x +\n' "$pos" $((off - pos)); fi
      printf '0x%x 0x%x -\n' "$off" "$len"
      pos=$((off + len))
    done
    if [ "$pos" -lt "$size" ]; then printf '0x%x 0x%x +\n' "$pos" $((size - pos)); fi
  } >"$file"
}

# bad_source NAME MIB SECTOR-SIZE OFFSET:LENGTH... -> a read-only loop device
# over random data (the file $CASE_DIR/NAME) whose reads fail with EIO in
# those areas.
bad_source() {
  local name=$1 mib=$2 sector=$3 img map served
  shift 3
  img=$(make_image "$name" "$mib")
  dd if=/dev/urandom of="$img" bs=1M count="$mib" conv=notrunc status=none
  map="$CASE_DIR/$name.map"
  ddrescue_map "$map" $((mib * 1048576)) "$@"
  served=$(nbd_export "$name" "$img" -r --filter=ddrescue "ddrescue-mapfile=$map")
  attach_loop "$served" --read-only --sector-size "$sector"
}

# The 4 KiB blocks of DEV whose uncached reads fail, as merged [offset, length] pairs.
failing_ranges() {
  python3 - "$1" <<'PY'
import mmap, os, sys
fd = os.open(sys.argv[1], os.O_RDONLY | os.O_DIRECT)
size = os.lseek(fd, 0, os.SEEK_END)
buf = mmap.mmap(-1, 4096)
bad = []
for off in range(0, size, 4096):
    try:
        os.preadv(fd, [buf], off)
    except OSError:
        if bad and bad[-1][0] + bad[-1][1] == off:
            bad[-1][1] += 4096
        else:
            bad.append([off, 4096])
print(bad)
PY
}

# slow_loop NAME MIB read|write DELAY -> a loop device over random data whose
# reads (read-only device) or writes go through nbdkit's delay filter.
slow_loop() {
  local name=$1 mib=$2 kind=$3 delay=$4 img served
  img=$(make_image "$name" "$mib")
  dd if=/dev/urandom of="$img" bs=1M count="$mib" conv=notrunc status=none
  if [ "$kind" = read ]; then
    served=$(nbd_export "$name" "$img" -r --filter=delay "delay-read=$delay")
    attach_loop "$served" --read-only
  else
    served=$(nbd_export "$name" "$img" --filter=delay "delay-write=$delay")
    attach_loop "$served"
  fi
}

# vanish DEV: the device shrinks to its first 4 KiB while it is open, as the
# kernel shrinks a disk that is unplugged ("capacity change" to nothing); reads
# past that find the device's end. Done with the loop's size limit, in one
# step: emptying the backing file first would serve zeros until the loop is
# told.
vanish() {
  assert_own_loop "$1"
  python3 - "$1" <<'PY'
import fcntl, os, struct, sys
LOOP_SET_STATUS64, LOOP_GET_STATUS64 = 0x4C04, 0x4C05
fd = os.open(sys.argv[1], os.O_RDONLY)
info = bytearray(232)  # struct loop_info64; lo_sizelimit at offset 32
fcntl.ioctl(fd, LOOP_GET_STATUS64, info)
struct.pack_into("<Q", info, 32, 4096)
fcntl.ioctl(fd, LOOP_SET_STATUS64, info)
PY
}

# wait_for_writes DEV BEFORE: waits (up to 60 s) until the kernel has seen
# writes to DEV beyond the BEFORE sectors (sectors_written before the job: the
# counters of a loop device outlive its attachments).
wait_for_writes() {
  local i
  for ((i = 0; i < 600; i++)); do
    [ "$(sectors_written "$1")" -gt "$2" ] && return 0
    kill -0 "$V_PID" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
