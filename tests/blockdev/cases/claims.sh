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
  expect_exit 1 cancelled
  check "the target is free for exclusive use after the cancel" exclusive_open_ok "$dst"
  check "a file system on the target mounts after the cancel" mountable "$dst"
}
register "Ctrl-C mid-clone: cancelled, exit 1, target held meanwhile and freed after" case_ctrl_c
