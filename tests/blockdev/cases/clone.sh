# Clones that must succeed: whole disks and single partitions, 512- and
# 4096-byte sectors, checked byte for byte and by each file system's checker.

# lsblk's partitions of DEV as "SIZE" lines, in order (names differ per disk).
kernel_partition_sizes() {
  lsblk -lnb -o TYPE,SIZE "$1" | awk '$1 == "part" { print $2 }'
}

same_bytes() {  # A B LENGTH: the first LENGTH bytes agree, read uncached
  cmp -n "$3" <(read_direct "$1" 0 "$3") <(read_direct "$2" 0 "$3")
}

# The whole-disk clone onto a disk of the same size: a byte-equal copy, the
# kernel sees the copy's partitions at once, every file system on it is clean,
# and the disk is free again afterwards.
case_clone_disk() {
  local sector=$1 src dst name l n=0 img
  src=$(make_source_disk src.img "$sector")
  dst=$(make_loop dst.img "$SOURCE_MIB" "$sector")
  fill_random "$dst"
  name=$(disk_confirm_name "$dst")
  velmora clone --source "disk:$src" --target "disk:$dst" --confirm "$name"
  expect_exit 0 ok
  check "target equals source over its $SOURCE_MIB MiB" \
    same_bytes "$src" "$dst" $((SOURCE_MIB * 1048576))
  expect_eq "the kernel's partitions of the copy (lsblk)" \
    "$(kernel_partition_sizes "$dst" | paste -sd,)" "$(kernel_partition_sizes "$src" | paste -sd,)"
  for l in "${SOURCE_LAYOUT[@]}"; do
    n=$((n + 1))
    img="$CASE_DIR/copy-p$n.img"
    extract_partition "$dst" "$n" "$img" || { fail "partition $n missing on the copy"; continue; }
    check "${l%%:*} partition $n of the copy is clean" fsck_clean "${l%%:*}" "$img"
  done
  check "the copy is free for exclusive use" exclusive_open_ok "$dst"
  # The copy's ext4 partition mounts, and holds the source's files.
  [ -b "${dst}p2" ] || show_partitions "$dst"
  mount_own "${dst}p2" "$CASE_DIR/copy-mnt" -o ro
  check "the copy's files" diff -r -x lost+found "$CASE_DIR/payload" "$CASE_DIR/copy-mnt"
  umount_own "$CASE_DIR/copy-mnt"
}
register "clone disk 512 -> 512: byte-equal, fsck clean, partitions seen, free again" case_clone_disk 512
register "clone disk 4096 -> 4096: byte-equal, fsck clean, partitions seen, free again" case_clone_disk 4096

# sgdisk -v reports a backup table that is not at the disk's end as a problem.
gpt_valid() {
  local out
  out=$(sgdisk -v "$1" 2>&1)
  grep -q "No problems found" <<<"$out" || { echo "$out" | tail -5 >&2; return 1; }
}

# Onto a larger disk the GPT's backup moves to the disk's end: the table must
# stay valid and every partition byte-equal.
case_clone_disk_larger() {
  local src dst name n off len toff tlen
  src=$(make_source_disk src.img 512)
  dst=$(make_loop dst.img $((SOURCE_MIB + 16)) 512)
  fill_random "$dst"
  name=$(disk_confirm_name "$dst")
  velmora clone --source "disk:$src" --target "disk:$dst" --confirm "$name"
  expect_exit 0 ok
  check "sgdisk -v finds the copy's GPT valid, its backup at the disk's end" gpt_valid "$dst"
  while read -r n off len; do
    read -r toff tlen < <(partition_extents "$dst" | awk -v n="$n" '$1 == n { print $2, $3 }')
    expect_eq "partition $n on the copy (offset length)" "${toff:-} ${tlen:-}" "$off $len"
    check "partition $n byte-equal" \
      cmp <(read_direct "$src" "$off" "$len") <(read_direct "$dst" "$off" "$len")
  done < <(partition_extents "$src")
}
register "clone disk onto a larger disk: GPT valid, partitions byte-equal" case_clone_disk_larger

# Each file system alone, partition onto partition of the same size.
case_clone_partitions() {
  local sector=$1 src dst l n=0 specs=() kind name len
  src=$(make_source_disk src.img "$sector")
  dst=$(make_loop dst.img "$SOURCE_MIB" "$sector")
  fill_random "$dst"
  for l in "${SOURCE_LAYOUT[@]}"; do specs+=("${l#*:}"); done
  partition_gpt "$dst" "${specs[@]}"
  for l in "${SOURCE_LAYOUT[@]}"; do
    n=$((n + 1))
    kind=${l%%:*}
    name=$(part_confirm_name "${dst}p$n")
    velmora clone --source "vol:${src}p$n" --target "vol:$(basename "$dst")p$n" --confirm "$name"
    expect_exit 0 ok
    len=$(blockdev --getsize64 "${src}p$n")
    check "$kind partition byte-equal" same_bytes "${src}p$n" "${dst}p$n" "$len"
    check "$kind copy is clean" fsck_clean "$kind" "${dst}p$n"
    check "$kind copy is free for exclusive use" exclusive_open_ok "${dst}p$n"
  done
}
register "clone partitions 512 (FAT, ext4, NTFS): byte-equal, fsck clean" case_clone_partitions 512
register "clone partitions 4096 (FAT, ext4, NTFS): byte-equal, fsck clean" case_clone_partitions 4096
