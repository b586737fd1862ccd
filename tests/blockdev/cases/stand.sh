# The stand's own machinery, checked before the cases rely on it: the fault
# injection gives kernel EIO at exactly the mapped sectors, the file-system
# oracles catch a damaged copy, and no write reaches a device the stand did
# not attach.

case_stand_eio() {
  local dev
  dev=$(bad_source bad.img 8 512 1048576:8192 4190208:12288)
  expect_eq "failing reads" "$(failing_ranges "$dev")" "[[1048576, 8192], [4190208, 12288]]"
}
register "stand: injected EIO at exactly the mapped sectors" case_stand_eio

# damage_fs KIND IMAGE: zeros where a copy that missed a chunk would lose the
# file system's own records: FAT's tables, ext4's group descriptors and
# bitmaps, the start of NTFS's master file table.
damage_fs() {
  local off len
  case $1 in
    vfat) off=512 len=65024 ;;
    ext4) off=4096 len=1044480 ;;
    ntfs)
      off=$(python3 -c 'import struct, sys
b = open(sys.argv[1], "rb").read(512)
print(struct.unpack_from("<q", b, 0x30)[0] * struct.unpack_from("<H", b, 0x0B)[0] * b[0x0D])' "$2")
      len=16384
      ;;
  esac
  dd if=/dev/zero of="$2" bs=512 seek=$((off / 512)) count=$((len / 512)) conv=notrunc status=none
}

case_stand_oracles() {
  local src l n=0 img
  src=$(make_source_disk src.img 512)
  for l in "${SOURCE_LAYOUT[@]}"; do
    n=$((n + 1))
    img="$CASE_DIR/p$n.img"
    extract_partition "$src" "$n" "$img"
    check "${l%%:*} partition $n as made is clean" fsck_clean "${l%%:*}" "$img"
    damage_fs "${l%%:*}" "$img"
    if fsck_clean "${l%%:*}" "$img" 2>/dev/null; then
      fail "${l%%:*}: fsck did not notice lost metadata"
    fi
  done
}
register "stand: the file-system checkers catch a damaged copy" case_stand_oracles

case_stand_guard() {
  local own root
  own=$(make_loop own.img 4)
  (assert_own_loop "$own") || fail "assert_own_loop refused the stand's own $own"
  (assert_own_loop "${own}p1") 2>/dev/null && fail "assert_own_loop took ${own}p1, which does not exist"
  root=$(findmnt -n -o SOURCE /)
  for dev in "$root" /dev/loop999 /dev/sda "$own.img"; do
    (assert_own_loop "$dev") 2>/dev/null && fail "assert_own_loop let a write to $dev through"
  done
  # Every drive a call names goes through the guard before velmora runs.
  (velmora wipe --target disk:/dev/loop999 --method fast --confirm x) 2>/dev/null &&
    fail "velmora was called with a foreign target"
  return 0
}
register "stand: writes only reach the stand's own loop devices" case_stand_guard
