# Wipes with each method on devices full of random data, read back uncached:
# a zero last pass leaves zeros everywhere, a random last pass leaves no block
# that is constant or still holds what was there before. The kernel forgets
# the wiped disk's partitions.

# blocks_replaced_by_random BEFORE-FILE DEV: every 4 KiB block of DEV is
# neither all zeros nor all 0xFF and differs from the same block in BEFORE.
blocks_replaced_by_random() {
  python3 - "$1" <(read_direct "$2") <<'PY'
import sys
before, after = open(sys.argv[1], "rb"), open(sys.argv[2], "rb")
zero, ones, off, bad = bytes(4096), b"\xff" * 4096, 0, []
while True:
    a, b = after.read(4096), before.read(4096)
    if not a:
        break
    if a in (zero, ones) or a == b:
        bad.append(off)
    off += 4096
if bad:
    print(f"{len(bad)} blocks not overwritten by random data, first at {bad[0]}", file=sys.stderr)
    sys.exit(1)
PY
}

all_zero() {
  cmp -n "$(blockdev --getsize64 "$1")" <(read_direct "$1") /dev/zero
}

case_wipe() {
  local method=$1 sector=$2 dev name before
  dev=$(make_loop disk.img 32 "$sector")
  partition_gpt "$dev" 8300:20
  fill_random "$dev"
  before="$CASE_DIR/before.bin"
  read_direct "$dev" >"$before"
  name=$(disk_confirm_name "$dev")
  velmora wipe --target "disk:$(basename "$dev")" --method "$method" --confirm "$name"
  expect_exit 0 ok
  expect_eq "JSON verified" "$(json_field verified)" true
  if [ "$method" = fast ]; then
    check "every byte reads back as zero" all_zero "$dev"
  else
    check "the last pass's random data is everywhere" blocks_replaced_by_random "$before" "$dev"
  fi
  expect_eq "the kernel's partitions after the wipe (lsblk)" \
    "$(lsblk -ln -o TYPE "$dev" | grep -c part)" 0
  check "the disk is free for exclusive use" exclusive_open_ok "$dev"
}
register "wipe fast (512): zeros read back, verified, partitions gone" case_wipe fast 512
register "wipe dod (4096): random last pass read back, verified" case_wipe dod 4096
register "wipe paranoid (512): random last pass read back, verified" case_wipe paranoid 512
