# The disk that holds / is never offered as a target: not in the machine's
# full list, and not when VELMORA_DEVICES names it (the restriction can only
# hide devices, never lift a protection).

# The whole disks under /, through partitions and dm/md stacks; empty when /
# is on no block device (then the program must offer no target at all).
root_disks() {
  local src
  src=$(findmnt -n -o SOURCE /) || return 0
  [ -b "$src" ] || return 0
  lsblk -sln -p -o NAME,TYPE "$src" | awk '$2 == "disk" { print $1 }' | sort -u
}

# targets_in LIST-FILE: device paths of every target line (disk, partition, wipe).
targets_in() {
  awk -F'\t' '$1 ~ /^(clone-targets-(disk|partition)|wipe-targets)$/ { print $3 }' "$1"
}

# no_root_target LIST-FILE ROOT-DISKS: no target is a root disk or one of its partitions.
no_root_target() {
  local t r
  for t in $(targets_in "$1"); do
    for r in $2; do
      if [ "$t" = "$r" ] || [[ $t == "$r"p[0-9]* ]] || [[ $t == "$r"[0-9]* ]]; then
        fail "the root disk $r is offered as a target: $t"
      fi
    done
  done
}

case_list_root_protected() {
  local roots out own hidden
  roots=$(root_disks)
  # The machine's own list, unrestricted: only read, never written.
  next_call_files
  V_RC=0
  env -u VELMORA_DEVICES TMPDIR="$CASE_DIR" timeout 60 "$CLI" list >"$V_OUT" 2>"$V_ERR" || V_RC=$?
  expect_exit 0
  if [ -n "$roots" ]; then
    no_root_target "$V_OUT" "$roots"
  elif [ -n "$(targets_in "$V_OUT")" ]; then
    fail "/ is on no block device the stand can name, yet targets are offered: $(targets_in "$V_OUT")"
  fi
  # Restricted to the root disk and two of the stand's disks, one of them hidden.
  own=$(make_loop own.img 16 512)
  hidden=$(make_loop hidden.img 16 512)
  out="$CASE_DIR/restricted.list"
  VELMORA_DEVICES="$(paste -sd, <<<"$roots"),$own" TMPDIR="$CASE_DIR" \
    timeout 60 "$CLI" list >"$out" 2>"$CASE_DIR/restricted.err" || fail "list failed"
  no_root_target "$out" "$roots"
  targets_in "$out" | grep -qxF "$own" || fail "the stand's $own is not offered as a target"
  if grep -qF "$hidden" "$out"; then fail "$hidden is listed though VELMORA_DEVICES does not name it"; fi
  detach_loop "$hidden"
}
register "list: the disk holding / is never a target (VELMORA_DEVICES only hides)" case_list_root_protected
