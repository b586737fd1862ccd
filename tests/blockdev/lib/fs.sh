# Partition tables and file systems on the stand's loop devices, and the
# oracles that check them: fsck of each kind, partition extents read from the
# disk itself. The kernel may lack a vfat driver and partition parsers, so FAT
# is filled with mtools, NTFS through ntfs-3g (FUSE), ext4 by a kernel mount,
# and partitions are made visible with partx (BLKPG).

export MTOOLS_SKIP_CHECK=1

# partition_gpt DEV TYPE:MIB... : a GPT with one partition per argument, types
# as sgdisk codes (0700 basic data, 8300 Linux), 1 MiB aligned; the kernel is
# told with partx.
partition_gpt() {
  local dev=$1 n=0 spec args=()
  shift
  assert_own_loop "$dev"
  for spec in "$@"; do
    n=$((n + 1))
    args+=(-n "$n:0:+${spec#*:}M" -t "$n:${spec%%:*}")
  done
  local sector
  sector=$(blockdev --getss "$dev")
  sgdisk -a $((1048576 / sector)) "${args[@]}" "$dev" >/dev/null || die "sgdisk on $dev failed"
  show_partitions "$dev"
}

# show_partitions DEV: the kernel learns the disk's partition table (partx
# adds new ones and updates changed ones one by one, as BLKPG allows).
show_partitions() {
  assert_own_loop "$1"
  partx -a "$1" >/dev/null 2>&1 || true
  partx -u "$1" >/dev/null 2>&1 || true
  local i
  for ((i = 0; i < 50; i++)); do [ -b "$1p1" ] && return 0; sleep 0.1; done
  die "the partitions of $1 did not appear"
}

# Partitions as the disk's own table has them: "NR OFFSET LENGTH" in bytes.
partition_extents() {
  partx -g -b -o NR,START,SIZE "$1" | awk '{ print $1, $2 * 512, $3 }'
}

# payload DIR: a few files of random data in a nested folder, to fill a file
# system with something that fsck and a byte comparison can tell apart.
make_payload() {
  local d=$1
  mkdir -p "$d/Ordner/Unterordner"
  head -c 2097152 /dev/urandom >"$d/gross.bin"
  head -c 100000 /dev/urandom >"$d/Ordner/mittel.bin"
  echo "Velmora-Prüfstand" >"$d/Ordner/Unterordner/notiz.txt"
}

# mkfs_fill KIND DEV LABEL: a file system of KIND (vfat, ext4, ntfs) on DEV,
# filled with the payload.
mkfs_fill() {
  local kind=$1 dev=$2 label=$3 payload="$CASE_DIR/payload"
  assert_own_loop "$dev"
  [ -d "$payload" ] || make_payload "$payload"
  case $kind in
    vfat)
      mkfs.vfat -n "$label" "$dev" >/dev/null || die "mkfs.vfat $dev failed"
      # mtools warns that a partition device has no geometry; only failures count.
      mcopy -s -i "$dev" "$payload"/* ::/ 2>"$CASE_DIR/mcopy.err" ||
        die "mcopy onto $dev failed: $(cat "$CASE_DIR/mcopy.err")"
      ;;
    ext4)
      mkfs.ext4 -q -F -L "$label" -E lazy_itable_init=0,lazy_journal_init=0 "$dev" ||
        die "mkfs.ext4 $dev failed"
      fill_by_mount "$dev" "$payload"
      ;;
    ntfs)
      mkntfs -Q -F -L "$label" "$dev" >/dev/null 2>&1 || die "mkntfs $dev failed"
      fill_by_mount "$dev" "$payload" -t ntfs-3g
      ;;
    *) die "unknown file system $kind" ;;
  esac
}

fill_by_mount() {
  local dev=$1 payload=$2 dir
  shift 2
  dir="$CASE_DIR/mnt-$(basename "$dev")"
  mount_own "$dev" "$dir" "$@"
  cp -r "$payload"/. "$dir"/ || die "copy onto $dev failed"
  umount_own "$dir" || die "umount $dir failed"
}

# fsck_clean KIND DEV-OR-FILE: the file system checker, read-only, finds nothing.
fsck_clean() {
  local kind=$1 what=$2 out rc=0
  case $kind in
    vfat) out=$(fsck.vfat -n "$what" 2>&1) || rc=$? ;;
    ext4) out=$(e2fsck -fn "$what" 2>&1) || rc=$? ;;
    ntfs) out=$(ntfsfix -n "$what" 2>&1) || rc=$? ;;
  esac
  if [ "$rc" -ne 0 ]; then
    echo "$out" | tail -5 | sed 's/^/      /' >&2
    return 1
  fi
}

# extract_partition DEV NR FILE: partition NR of DEV's own table, read uncached
# into FILE (the checkers then work without the kernel's partition devices).
extract_partition() {
  local dev=$1 nr=$2 file=$3 off len
  read -r off len < <(partition_extents "$dev" | awk -v n="$nr" '$1 == n { print $2, $3 }')
  [ -n "$off" ] || return 1
  read_direct "$dev" "$off" "$len" >"$file"
}

# The stand's usual source disk: a GPT with a FAT, an ext4 and an NTFS
# partition, each filled with the payload. SOURCE_LAYOUT names them in order.
SOURCE_LAYOUT=(vfat:0700:16 ext4:8300:24 ntfs:0700:16)
SOURCE_MIB=64

# make_source_disk NAME SECTOR-SIZE -> device path
make_source_disk() {
  local dev specs=() l n=0
  dev=$(make_loop "$1" "$SOURCE_MIB" "$2")
  for l in "${SOURCE_LAYOUT[@]}"; do specs+=("${l#*:}"); done
  partition_gpt "$dev" "${specs[@]}" >&2
  for l in "${SOURCE_LAYOUT[@]}"; do
    n=$((n + 1))
    mkfs_fill "${l%%:*}" "${dev}p$n" "TEIL$n"
  done
  echo "$dev"
}
