# Calls that must be refused before anything is written (exit 2, nothing on
# stdout, the target's bytes unchanged): a sector-size mismatch, a target in
# use by a mount, a source mounted read-write. A read-only mounted source is
# fine.

# refused_unchanged DEV ARGS...: the call is refused and DEV stays as it was.
refused_unchanged() {
  local dev=$1 before
  shift
  before=$(device_sum "$dev")
  velmora "$@"
  expect_refused
  expect_eq "the target's checksum after the refused call" "$(device_sum "$dev")" "$before"
}

# stderr names the mount point that is the reason.
says_mount_point() {
  grep -qF -- "$1" "$V_ERR" || fail "the refusal does not name the mount point $1: $(tail -3 "$V_ERR")"
}

case_refuse_sector_mismatch() {
  local src dst name
  src=$(make_loop src.img 32 512)
  partition_gpt "$src" 8300:16
  dst=$(make_loop dst.img 32 4096)
  fill_random "$dst"
  name=$(disk_confirm_name "$dst")
  refused_unchanged "$dst" clone --source "disk:$src" --target "disk:$dst" --confirm "$name"
}
register "refuse clone 512 -> 4096 before writing" case_refuse_sector_mismatch

# A target whose partition is mounted (read-only here, so that the mount
# itself writes nothing the checksums could see): whole disk, the partition,
# and a wipe.
case_refuse_mounted_target() {
  local src dst mnt dname pname
  src=$(make_source_disk src.img 512)
  dst=$(make_loop dst.img "$SOURCE_MIB" 512)
  partition_gpt "$dst" 0700:16 8300:24 0700:16
  mkfs.ext4 -q -F "${dst}p2"
  mnt="$CASE_DIR/target-mounted"
  mount_own "${dst}p2" "$mnt" -o ro,noload
  dname=$(disk_confirm_name "$dst")
  refused_unchanged "$dst" clone --source "disk:$src" --target "disk:$dst" --confirm "$dname"
  says_mount_point "$mnt"
  refused_unchanged "$dst" wipe --target "disk:$dst" --method fast --confirm "$dname"
  says_mount_point "$mnt"
  pname=$(part_confirm_name "${dst}p2" 2>/dev/null) || pname="$(basename "$dst")p2"
  refused_unchanged "$dst" clone --source "vol:${src}p2" --target "vol:${dst}p2" --confirm "$pname"
}
register "refuse a target with a mounted partition (disk, partition, wipe)" case_refuse_mounted_target

case_refuse_rw_source() {
  local src dst mnt name
  src=$(make_source_disk src.img 512)
  dst=$(make_loop dst.img "$SOURCE_MIB" 512)
  partition_gpt "$dst" 0700:16 8300:24 0700:16
  fill_random "${dst}p2"
  mnt="$CASE_DIR/source-rw"
  mount_own "${src}p2" "$mnt"
  name=$(disk_confirm_name "$dst")
  refused_unchanged "$dst" clone --source "disk:$src" --target "disk:$dst" --confirm "$name"
  says_mount_point "$mnt"
  name=$(part_confirm_name "${dst}p2")
  refused_unchanged "$dst" clone --source "vol:${src}p2" --target "vol:${dst}p2" --confirm "$name"
  says_mount_point "$mnt"
}
register "refuse a source mounted read-write (disk and partition)" case_refuse_rw_source

case_clone_ro_source() {
  local src dst name
  src=$(make_source_disk src.img 512)
  dst=$(make_loop dst.img "$SOURCE_MIB" 512)
  partition_gpt "$dst" 0700:16 8300:24 0700:16
  mount_own "${src}p2" "$CASE_DIR/source-ro" -o ro,noload
  name=$(part_confirm_name "${dst}p2")
  velmora clone --source "vol:${src}p2" --target "vol:${dst}p2" --confirm "$name"
  expect_exit 0 ok
  check "partition byte-equal" \
    cmp <(read_direct "${src}p2") <(read_direct "${dst}p2")
}
register "clone a partition mounted read-only" case_clone_ro_source
