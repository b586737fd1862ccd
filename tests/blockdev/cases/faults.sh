# Clones from a failing source: sectors that cannot be read (kernel EIO) are
# named exactly and left as zeros on the target; a source that disappears in
# the middle of the copy fails the job instead of being copied as zeros.

# The bad areas, 4 KiB aligned (FUSE reads whole pages): one inside the first
# chunk, one in the middle, one across the boundary between two 8 MiB chunks.
BAD_AREAS=(1048576:8192 20975616:65536 25161728:8192)

# target_matches_except IMAGE DEV RANGES-JSON: DEV holds zeros in the ranges and
# IMAGE's bytes everywhere else, over IMAGE's length.
target_matches_except() {
  python3 - "$1" <(read_direct "$2" 0 "$(stat -c %s "$1")") "$3" <<'PY'
import json, sys
src, dst = open(sys.argv[1], "rb").read(), open(sys.argv[2], "rb").read()
ranges = json.loads(sys.argv[3])
if len(dst) != len(src):
    sys.exit(f"read {len(dst)} bytes of the target, expected {len(src)}")
pos, errors = 0, []
for off, length in ranges + [[len(src), 0]]:
    if src[pos:off] != dst[pos:off]:
        first = next(i for i in range(pos, off) if src[i] != dst[i])
        errors.append(f"differs from the source at {first}")
    if dst[off:off + length].count(0) != length:
        errors.append(f"not zeros in the unreadable range at {off}")
    pos = off + length
if errors:
    sys.exit("; ".join(errors))
PY
}

case_eio_source() {
  local sector=$1 src dst name want=() r expected total=0
  src=$(bad_source bad.img 32 "$sector" "${BAD_AREAS[@]}")
  dst=$(make_loop dst.img 32 "$sector")
  fill_random "$dst"
  for r in "${BAD_AREAS[@]}"; do
    want+=("[${r%%:*},${r#*:}]")
    total=$((total + ${r#*:}))
  done
  expected="[$(IFS=,; echo "${want[*]}")]"
  name=$(disk_confirm_name "$dst")
  velmora clone --source "disk:$src" --target "disk:$dst" --confirm "$name"
  expect_exit 3
  expect_eq "JSON unreadable_ranges" "$(json_field unreadable_ranges)" "$expected"
  expect_eq "JSON unreadable_bytes" "$(json_field unreadable_bytes)" "$total"
  check "the target: zeros where unreadable, the source's bytes elsewhere" \
    target_matches_except "$CASE_DIR/bad.img" "$dst" "$expected"
  check "the target is free for exclusive use after the job" exclusive_open_ok "$dst"
}
register "clone from a 512 source with EIO ranges: exit 3, exactly those ranges, zeros there" case_eio_source 512
register "clone from a 4096 source with EIO ranges: exit 3, exactly those ranges, zeros there" case_eio_source 4096

case_vanishing_source() {
  local src dst name before
  # Slow reads keep the copy going long enough to pull the source from under it.
  src=$(slow_loop src.img 48 read 20ms)
  dst=$(make_loop dst.img 48 512)
  name=$(disk_confirm_name "$dst")
  before=$(sectors_written "$dst")
  velmora_bg clone --source "disk:$src" --target "disk:$dst" --confirm "$name"
  wait_for_writes "$dst" "$before" || fail "the clone never wrote to the target"
  vanish "$src"
  velmora_wait
  expect_exit 1 failed
  check "the target is free for exclusive use after the failure" exclusive_open_ok "$dst"
}
register "clone from a source that disappears mid-copy: exit 1, failed, target freed" case_vanishing_source
