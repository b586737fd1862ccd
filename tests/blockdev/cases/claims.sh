# The target is held exclusively for the whole job, and given back however
# the job ends; here: cancelled by Ctrl-C (SIGINT) in the middle of a copy
# from a slow source. (Success and failure: the clone and fault cases.)

# mountable DEV: a file system made on DEV mounts, so nothing holds it.
mountable() {
  assert_own_loop "$1"
  mkfs.ext4 -q -F "$1" || return 1
  mount_own "$1" "$CASE_DIR/after-mnt" && umount_own "$CASE_DIR/after-mnt"
}

case_ctrl_c() {
  local src dst name before
  src=$(slow_loop src.img 48 read 20ms)
  dst=$(make_loop dst.img 48 512)
  name=$(disk_confirm_name "$dst")
  before=$(sectors_written "$dst")
  velmora_bg clone --source "disk:$src" --target "disk:$dst" --confirm "$name"
  wait_for_writes "$dst" "$before" || fail "the clone never wrote to the target"
  if exclusive_open_ok "$dst" 2>/dev/null; then
    fail "the target could be opened O_EXCL while the job ran"
  fi
  kill -INT "$V_PID"
  velmora_wait
  expect_exit 1 cancelled || true
  check "the target is free for exclusive use after the cancel" exclusive_open_ok "$dst"
  check "a file system on the target mounts after the cancel" mountable "$dst"
}
register "Ctrl-C mid-clone: cancelled, exit 1, target held meanwhile and freed after" case_ctrl_c

# A job on a whole disk holds the disk's partitions too: a partition clone
# from a partition of the disk being cloned is refused before it writes,
# and names the partition; the disk clone goes on undisturbed.
case_disk_job_holds_its_partitions() {
  local src dst other name part_name before written first
  src=$(make_source_disk src.img 512)
  dst=$(slow_loop dst.img "$SOURCE_MIB" write 100ms)
  other=$(make_loop other.img "$SOURCE_MIB" 512)
  partition_gpt "$other" "0700:24" >/dev/null
  name=$(disk_confirm_name "$dst")
  part_name=$(part_confirm_name "${other}p1")
  before=$(device_sum "$other")
  written=$(sectors_written "$dst")
  velmora_bg clone --source "disk:$src" --target "disk:$dst" --confirm "$name" --no-verify
  first=("$V_PID" "$V_OUT" "$V_ERR")
  wait_for_writes "$dst" "$written" || fail "the disk clone never wrote"
  # Held still, so the disk clone cannot end before the second job asks
  # (its claims stay held; it goes on after SIGCONT).
  kill -STOP "${first[0]}" || fail "the disk clone ended before the second job could ask"
  velmora clone --source "vol:${src}p2" --target "vol:$(basename "$other")p1" --confirm "$part_name"
  kill -CONT "${first[0]}" 2>/dev/null || true
  expect_exit 2 || true
  grep -qF "❌ $(basename "$src")p2 wird gerade von einem anderen Velmora-Auftrag verwendet." "$V_ERR" ||
    fail "no refusal naming $(basename "$src")p2: $(tail -3 "$V_ERR")"
  expect_eq "the other disk" "$(device_sum "$other")" "$before"
  V_PID=${first[0]} V_OUT=${first[1]} V_ERR=${first[2]}
  velmora_wait
  expect_exit 0 ok
}
register "a whole-disk job holds its partitions: a partition clone from one of them is refused" \
  case_disk_job_holds_its_partitions
