# Clones of the used areas only (--used-only): FAT32, ext4 and NTFS filled
# about half with random files and then thinned out (fragmented free space)
# must arrive with every file intact and clean file systems, while the source
# is read hardly more than what its file systems use; what no map describes
# (unknown data, a BitLocker-like volume, a dirty NTFS) is copied whole.

# The layout of the used-only source disk: KIND:TYPE:MIB.
USED_LAYOUT=(vfat:0700:40 ext4:8300:40 ntfs:0700:40 raw:8300:8 fve:0700:8 dirty:0700:16)
USED_MIB=160

# half_fill KIND DEV MANIFEST: files of 100 KiB to 1.5 MiB until half of DEV
# is taken, then every third one deleted; the kept ones' SHA-256 into MANIFEST.
half_fill() {
  local kind=$1 dev=$2 manifest=$3 dir files="$CASE_DIR/files-$(basename "$2")" size sum=0 i=0 f
  local fat=()
  assert_own_loop "$dev"
  size=$(blockdev --getsize64 "$dev")
  mkdir -p "$files"
  while [ $sum -lt $((size / 2)) ]; do
    i=$((i + 1))
    f=$((100 + (i * 337) % 1400))
    head -c $((f * 1024)) /dev/urandom >"$files/d$i.bin"
    sum=$((sum + f * 1024))
  done
  case $kind in
    vfat)
      # FAT32 needs 65525 clusters: with 4096-byte sectors mkfs picks FAT16 here.
      if [ "$(blockdev --getss "$dev")" -eq 512 ]; then fat=(-F 32 -s 1); else fat=(); fi
      mkfs.vfat "${fat[@]}" "$dev" >/dev/null || die "mkfs.vfat $dev failed"
      mcopy -i "$dev" "$files"/* ::/ 2>/dev/null || die "mcopy onto $dev failed"
      ;;
    ext4)
      mkfs.ext4 -q -F -E lazy_itable_init=0,lazy_journal_init=0 "$dev" || die "mkfs.ext4 failed"
      ;;
    ntfs) mkntfs -Q -F "$dev" >/dev/null 2>&1 || die "mkntfs $dev failed" ;;
  esac
  case $kind in
    ext4 | ntfs)
      dir="$CASE_DIR/mnt-$(basename "$dev")"
      if [ "$kind" = ntfs ]; then mount_own "$dev" "$dir" -t ntfs-3g; else mount_own "$dev" "$dir"; fi
      cp "$files"/* "$dir"/ || die "copy onto $dev failed"
      sync
      ;;
  esac
  : >"$manifest"
  for ((f = 1; f <= i; f++)); do
    if [ $((f % 3)) -eq 1 ]; then
      case $kind in
        vfat) mdel -i "$dev" "::d$f.bin" 2>/dev/null || die "mdel failed" ;;
        *) rm "$dir/d$f.bin" ;;
      esac
    else
      echo "$(sha256sum <"$files/d$f.bin" | cut -d' ' -f1)  d$f.bin" >>"$manifest"
    fi
  done
  case $kind in ext4 | ntfs) umount_own "$dir" || die "umount $dir failed" ;; esac
}

# used_bytes KIND DEV: what the file system's own tools say it uses (NTFS:
# everything but its free clusters, so also the backup boot sector behind the
# last cluster).
used_bytes() {
  local out
  case $1 in
    vfat)
      out=$(fsck.vfat -n -v "$2" 2>/dev/null)
      python3 - "$out" <<'PY'
import re, sys
t = sys.argv[1]
data = int(re.search(r"Data area starts at byte (\d+)", t)[1])
cl = int(re.search(r"(\d+) bytes per cluster", t)[1])
used = int(re.search(r"(\d+)/\d+ clusters", t)[1])
print(data + used * cl)
PY
      ;;
    ext4)
      out=$(dumpe2fs -h "$2" 2>/dev/null)
      awk -F: '/^Block count/ { c = $2 } /^Free blocks/ { f = $2 } /^Block size/ { b = $2 }
               END { print (c - f) * b }' <<<"$out"
      ;;
    ntfs)
      out=$(ntfscluster -i "$2" 2>/dev/null)
      awk -F: -v size="$(blockdev --getsize64 "$2")" \
        '/bytes of free space/ { f = $2 } END { print size - f }' <<<"$out"
      ;;
  esac
}

# sectors_read DEV: 512-byte sectors read from DEV since it was attached.
sectors_read() {
  awk '{ print $3 }' "/sys/block/$(basename "$1")/stat"
}

# files_match KIND DEV MANIFEST: every file of the manifest is on DEV's file
# system (mounted read-only; FAT through mtools) with the same SHA-256.
files_match() {
  local kind=$1 dev=$2 manifest=$3 dir out="$CASE_DIR/out-$(basename "$2")" rc=0
  mkdir -p "$out"
  case $kind in
    vfat) mcopy -n -i "$dev" "::*.bin" "$out"/ 2>/dev/null || rc=1 ;;
    *)
      dir="$CASE_DIR/copy-$(basename "$dev")"
      if [ "$kind" = ntfs ]; then
        mount_own "$dev" "$dir" -t ntfs-3g -o ro
      else
        mount_own "$dev" "$dir" -o ro,noload
      fi
      cp "$dir"/d*.bin "$out"/ || rc=1
      umount_own "$dir"
      ;;
  esac
  (cd "$out" && sha256sum --quiet -c "$manifest") || rc=1
  return $rc
}

case_used_only() {
  local sector=$1 src dst name specs=() l n=0 kind part used expected=0 inside=0 r0 r1 read
  local whole=() size
  src=$(make_loop src.img "$USED_MIB" "$sector")
  dst=$(make_loop dst.img "$USED_MIB" "$sector")
  fill_random "$dst"
  for l in "${USED_LAYOUT[@]}"; do specs+=("${l#*:}"); done
  partition_gpt "$src" "${specs[@]}"
  for l in "${USED_LAYOUT[@]}"; do
    n=$((n + 1))
    kind=${l%%:*}
    part="${src}p$n"
    size=$(blockdev --getsize64 "$part")
    inside=$((inside + size))
    case $kind in
      vfat | ext4 | ntfs)
        half_fill "$kind" "$part" "$CASE_DIR/manifest-$n"
        used=$(used_bytes "$kind" "$part")
        expected=$((expected + used))
        ;;
      raw)
        dd if=/dev/urandom of="$part" bs=1M count=$((size / 1048576)) oflag=direct status=none
        expected=$((expected + size)) whole+=("$n")
        ;;
      fve)
        dd if=/dev/urandom of="$part" bs=1M count=$((size / 1048576)) oflag=direct status=none
        printf -- '-FVE-FS-' | dd of="$part" bs=1 seek=3 conv=notrunc status=none
        expected=$((expected + size)) whole+=("$n")
        ;;
      dirty)
        mkntfs -Q -F "$part" >/dev/null 2>&1 || die "mkntfs failed"
        ntfsfix "$part" >/dev/null 2>&1 || die "ntfsfix failed"  # marks it dirty
        expected=$((expected + size)) whole+=("$n")
        ;;
    esac
  done
  # The table, the gaps and the backup table are copied whole.
  expected=$((expected + USED_MIB * 1048576 - inside))
  name=$(disk_confirm_name "$dst")
  r0=$(sectors_read "$src")
  velmora clone --source "disk:$src" --target "disk:$dst" --confirm "$name" --used-only
  r1=$(sectors_read "$src")
  expect_exit 0 ok
  expect_eq "JSON used_only" "$(json_field used_only)" "true"
  read=$(((r1 - r0) * 512))
  echo "    read $read bytes of the source; its file systems use $expected (with the rest whole)"
  [ "$read" -le $((expected + expected / 20)) ] ||
    fail "read $read bytes, more than $expected + 5 %"
  expect_eq "bytes_skipped" "$(json_field bytes_skipped)" "$((USED_MIB * 1048576 - expected))"
  for l in "BitLocker-verschlüsselt" "dirty" "kein bekanntes Dateisystem"; do
    grep -q "wird ganz kopiert: .*$l" "$V_ERR" || fail "no log line that says why: $l"
  done
  show_partitions "$dst"
  n=0
  for l in "${USED_LAYOUT[@]}"; do
    n=$((n + 1))
    kind=${l%%:*}
    case $kind in
      vfat | ext4 | ntfs)
        check "$kind partition $n of the copy is clean" fsck_clean "$kind" "${dst}p$n"
        check "$kind partition $n holds every file unchanged" \
          files_match "$kind" "${dst}p$n" "$CASE_DIR/manifest-$n"
        ;;
    esac
  done
  for n in "${whole[@]}"; do
    check "partition $n (not understood) copied whole" \
      cmp <(read_direct "${src}p$n") <(read_direct "${dst}p$n")
  done
}
register "clone --used-only 512: files and fsck intact, reads ≤ used + 5 %, others whole" \
  case_used_only 512
register "clone --used-only 4096: files and fsck intact, reads ≤ used + 5 %, others whole" \
  case_used_only 4096

# job_seconds: the job's own running time from the last call's JSON line.
job_seconds() {
  json_field seconds
}

# The speed that --used-only is for: a half-full ext4 partition of MIB on loop
# devices with direct I/O clones in at most 0.55 times the time of the full
# copy (each the best of three runs on a shared machine, without the
# read-back; the job's fixed costs make small partitions look worse). The ratio is also appended to
# $STAND_BENCH_OUT when that names a file.
case_used_only_speed() {
  local mib=$1 src dst name full=() used=() i ratio
  src=$(make_loop src.img $((mib + 16)) 512 --direct-io=on)
  dst=$(make_loop dst.img $((mib + 16)) 512 --direct-io=on)
  # Free space that is no hole in the image: as on a used disk, it must be read.
  fill_random "$src"
  fill_random "$dst"
  partition_gpt "$src" "8300:$mib"
  assert_own_loop "${src}p1"
  mkfs.ext4 -q -F -E lazy_itable_init=0,lazy_journal_init=0 "${src}p1" || die "mkfs.ext4 failed"
  mount_own "${src}p1" "$CASE_DIR/mnt"
  # The free space as a used disk has it: once written through the file
  # system and deleted. Filled by dd before mkfs instead, it lay in the image
  # file in long runs and read 2-5 times faster than the files, which made
  # the full copy look cheap for a reason no real disk has.
  dd if=/dev/urandom of="$CASE_DIR/mnt/filler" bs=8M status=none 2>/dev/null || true
  sync -f "$CASE_DIR/mnt"
  rm -f "$CASE_DIR/mnt/filler"
  sync -f "$CASE_DIR/mnt"
  for ((i = 0; i < mib / 64; i++)); do head -c 33554432 /dev/urandom >"$CASE_DIR/mnt/f$i.bin"; done
  umount_own "$CASE_DIR/mnt"
  name=$(disk_confirm_name "$dst")
  for i in 1 2 3; do
    velmora clone --source "disk:$src" --target "disk:$dst" --confirm "$name" --no-verify
    expect_exit 0 ok
    full+=("$(job_seconds)")
    velmora clone --source "disk:$src" --target "disk:$dst" --confirm "$name" --no-verify \
      --used-only
    expect_exit 0 ok
    used+=("$(job_seconds)")
  done
  ratio=$(python3 -c "import sys; f, u = sys.argv[1:3]; print(f'{min(map(float, u.split())) / min(map(float, f.split())):.3f}')" \
    "${full[*]}" "${used[*]}")
  echo "    full: ${full[*]} s, used only: ${used[*]} s, ratio $ratio"
  if [ -n "${STAND_BENCH_OUT:-}" ]; then
    echo "used-only/full clone time, half-full $mib MiB ext4, direct I/O: $ratio (full ${full[*]} s, used ${used[*]} s)" >>"$STAND_BENCH_OUT"
  fi
  python3 -c "import sys; sys.exit(float(sys.argv[1]) > 0.55)" "$ratio" ||
    fail "used-only took $ratio of the full copy's time, more than 0.55"
}
# A measurement more than a check (8 GiB of images, timings on a shared
# machine): only with STAND_BENCH=1. STAND_BENCH_MIB picks another size for
# quick trials (a multiple of 64).
if [ "${STAND_BENCH:-}" = 1 ]; then
  bench_mib=${STAND_BENCH_MIB:-4096}
  # Only digits reach the arithmetic (which would run a $(...) in the value).
  [[ $bench_mib =~ ^[1-9][0-9]{1,5}$ ]] && [ $((bench_mib % 64)) -eq 0 ] ||
    { echo "STAND_BENCH_MIB must be a multiple of 64, not '$bench_mib'" >&2; exit 2; }
  register "clone --used-only speed: half-full $bench_mib MiB partition in ≤ 0.55× the full copy's time" \
    case_used_only_speed "$bench_mib"
fi

# The left-out free space is discarded (TRIM) only on an SSD: the same clone
# onto the same loop device, once marked rotational (a disk with heads keeps
# what its free space held) and once not (an SSD; a loop device answers the
# discard by punching a hole in its file, which then reads as zeros).
case_used_only_trim() {
  local src dst name off bs free at rot before flag want got
  src=$(make_loop src.img 64 512)
  dst=$(make_loop dst.img 64 512)
  fill_random "$dst"
  [ "$(cat "/sys/block/$(basename "$dst")/queue/discard_max_bytes")" -gt 0 ] ||
    { echo "the loop device cannot discard here (its file system punches no holes)"; exit 77; }
  partition_gpt "$src" 8300:48
  mkfs_fill ext4 "${src}p1" TEIL1
  read -r off _ < <(partition_extents "$src" | awk '$1 == 1 { print $2, $3 }')
  bs=$(dumpe2fs -h "${src}p1" 2>/dev/null | awk -F: '/^Block size/ { gsub(/ /, "", $2); print $2 }')
  # A block well inside a run of free ones.
  free=$(dumpe2fs "${src}p1" 2>/dev/null | awk -F'[:,-]' '/^  Free blocks: [0-9]/ {
           gsub(/ /, "", $2); gsub(/ /, "", $3); if ($3 - $2 > 64) { print $2 + 32; exit } }')
  [ -n "$free" ] && [ -n "$bs" ] || die "no free block found"
  at=$((off + free * bs))
  at=$((at / 4096 * 4096))
  rot="/sys/block/$(basename "$dst")/queue/rotational"
  before=$(read_direct "$dst" "$at" 4096 | sha256sum)
  name=$(disk_confirm_name "$dst")
  for flag in 1 0; do
    echo "$flag" >"$rot"
    velmora clone --source "disk:$src" --target "disk:$dst" --confirm "$name" --used-only
    expect_exit 0 ok
    got=$(read_direct "$dst" "$at" 4096 | sha256sum)
    if [ "$flag" = 1 ]; then
      want=$before
      grep -q "keine SSD" "$V_ERR" || fail "rotational: no line that the free space stays"
    else
      want=$(head -c 4096 /dev/zero | sha256sum)
      grep -q "Freier Platz auf dem Ziel verworfen" "$V_ERR" || fail "SSD: no line of the discard"
    fi
    expect_eq "free block at $at after the clone onto rotational=$flag" "$got" "$want"
  done
}
register "clone --used-only: free space discarded on an SSD target only" case_used_only_trim

# Unreadable sectors under a used-only clone: the one in a used block is read,
# fails and is reported; the one in a free block is never read, so it shows
# nowhere (an ext4 source served with kernel EIO at both).
case_used_only_eio() {
  local img plain src dst name off used free map served expected
  img=$(make_image src.img 64)
  plain=$(attach_loop "$img")
  partition_gpt "$plain" 8300:48
  mkfs_fill ext4 "${plain}p1" TEIL1
  read -r off _ < <(partition_extents "$plain" | awk '$1 == 1 { print $2, $3 }')
  detach_loop "$plain"
  # A block of a file, and a free block well inside a free run (dumpe2fs).
  used=$(debugfs -R "bmap /gross.bin 3" "$img?offset=$off" 2>/dev/null | tail -1)
  free=$(dumpe2fs "$img?offset=$off" 2>/dev/null | awk -F'[:,-]' '/^  Free blocks: [0-9]/ {
           gsub(/ /, "", $2); gsub(/ /, "", $3); if ($3 - $2 > 64) { print $2 + 32; exit } }')
  [ -n "$used" ] && [ -n "$free" ] || die "no used ($used) or free ($free) block found"
  used=$((off + used * 4096)) free=$((off + free * 4096))
  map="$CASE_DIR/src.map"
  if [ "$used" -lt "$free" ]; then
    ddrescue_map "$map" $((64 * 1048576)) "$used:4096" "$free:4096"
  else
    ddrescue_map "$map" $((64 * 1048576)) "$free:4096" "$used:4096"
  fi
  served=$(nbd_export src "$img" -r --filter=ddrescue "ddrescue-mapfile=$map")
  src=$(attach_loop "$served" --read-only)
  expected="[[$used,4096]]"
  dst=$(make_loop dst.img 64 512)
  name=$(disk_confirm_name "$dst")
  velmora clone --source "disk:$src" --target "disk:$dst" --confirm "$name" --used-only
  expect_exit 3
  expect_eq "JSON unreadable_ranges (the used block only)" "$(json_field unreadable_ranges)" \
    "$expected"
}
register "clone --used-only from an EIO source: a bad used block is reported, a bad free one never read" \
  case_used_only_eio

# One volume onto another with --used-only: the ext4 and NTFS partitions of
# the stand's source, each with every file intact and a clean file system.
case_used_only_volumes() {
  local src dst l n=0 specs=() kind name
  src=$(make_source_disk src.img 512)
  dst=$(make_loop dst.img "$SOURCE_MIB" 512)
  fill_random "$dst"
  for l in "${SOURCE_LAYOUT[@]}"; do specs+=("${l#*:}"); done
  partition_gpt "$dst" "${specs[@]}"
  for l in "${SOURCE_LAYOUT[@]}"; do
    n=$((n + 1))
    kind=${l%%:*}
    name=$(part_confirm_name "${dst}p$n")
    velmora clone --source "vol:${src}p$n" --target "vol:$(basename "$dst")p$n" --confirm "$name" \
      --used-only
    expect_exit 0 ok
    expect_eq "$kind: JSON used_only" "$(json_field used_only)" "true"
    [ "$(json_field bytes_skipped)" -gt 0 ] || fail "$kind: no free space left out"
    check "$kind copy is clean" fsck_clean "$kind" "${dst}p$n"
    if [ "$kind" != vfat ]; then
      mount_own "${dst}p$n" "$CASE_DIR/copy-$n" -o ro $([ "$kind" = ntfs ] && echo "-t ntfs-3g")
      check "$kind copy holds the files" diff -r -x lost+found "$CASE_DIR/payload" "$CASE_DIR/copy-$n"
      umount_own "$CASE_DIR/copy-$n"
    fi
  done
}
register "clone --used-only volumes (FAT, ext4, NTFS): files intact, fsck clean" case_used_only_volumes
