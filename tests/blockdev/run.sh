#!/usr/bin/env bash
# The test stand: velmora-cli's clone, wipe and list on real kernel block
# devices (loop devices over sparse files, with real file systems, real
# sector sizes, real mounts and real I/O errors injected under them).
#
# Usage: tests/blockdev/run.sh BUILD_DIR [PATTERN...]
#   BUILD_DIR/src/tools/velmora-cli is the command tested; PATTERNs (grep -E)
#   pick cases by name. Needs root and loop devices: without them it skips
#   (exit 0) with a message, except under CI=true, where it fails.
# Prints one line per case and a last line "N passed, N failed[, N skipped]".
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
[ $# -ge 1 ] || { echo "usage: $0 BUILD_DIR [PATTERN...]" >&2; exit 2; }
CLI=$(readlink -f "$1/src/tools/velmora-cli")
shift
PATTERNS=("$@")

cannot_run() {
  if [ "${CI:-}" = "true" ]; then
    echo "blockdev stand: cannot run: $* (required under CI=true)" >&2
    exit 1
  fi
  echo "blockdev stand skipped: $*"
  exit 0
}

[ -x "$CLI" ] || { echo "blockdev stand: velmora-cli not found at $CLI" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || cannot_run "needs root (loop devices, mounts)"
for tool in losetup partx sgdisk blockdev lsblk mkfs.vfat fsck.vfat mcopy mkfs.ext4 e2fsck \
  mkntfs ntfsfix ntfs-3g nbdkit nbdfuse fusermount3 python3 timeout; do
  command -v "$tool" >/dev/null || cannot_run "$tool is missing (bash scripts/bootstrap.sh)"
done
[ -e /dev/fuse ] || cannot_run "no /dev/fuse (FUSE is needed for NTFS and the fault injection)"

# A folder on a real file system: loop devices with --direct-io=on and O_DIRECT
# reads of the images need one (tmpfs has no O_DIRECT).
STAND_WORK=$(mktemp -d "${STAND_TMPDIR:-/var/tmp}/velmora-stand.XXXXXX")
export STAND_WORK
: >"$STAND_WORK/own-loops"

# shellcheck source=lib/stand.sh
source "$here/lib/stand.sh"
# shellcheck source=lib/fs.sh
source "$here/lib/fs.sh"
# shellcheck source=lib/faults.sh
source "$here/lib/faults.sh"
# shellcheck source=lib/velmora.sh
source "$here/lib/velmora.sh"

final_cleanup() {
  local res
  for res in "$STAND_WORK"/case-*/resources; do
    [ -f "$res" ] || continue
    CASE_RES=$res
    case_cleanup
  done
  rm -rf --one-file-system "$STAND_WORK"
}
trap final_cleanup EXIT
trap 'exit 130' INT TERM

# Loop support at all: attach and detach a tiny file.
probe=$STAND_WORK/probe.img
truncate -s 1M "$probe"
probe_dev=$(losetup --find --show "$probe" 2>/dev/null) ||
  cannot_run "this machine has no loop device support (losetup failed)"
losetup -d "$probe_dev"

CASES=()
# register NAME FUNCTION [ARGS...]
register() { CASES+=("$1|$2|${*:3}"); }

# The stand's own machinery first: the cases rely on it.
for f in stand clone used_only refusals claims wipe faults listing; do
  # shellcheck source=/dev/null
  source "$here/cases/$f.sh"
done

passed=0 failed=0 skipped=0
wanted() {
  [ ${#PATTERNS[@]} -eq 0 ] && return 0
  local p
  for p in "${PATTERNS[@]}"; do grep -qE -- "$p" <<<"$1" && return 0; done
  return 1
}

# A case runs in a subshell of its own with its own folder and resource list,
# undone when it ends however it ends. Exit 77 means skipped.
n=0
for entry in "${CASES[@]}"; do
  IFS='|' read -r name fn args <<<"$entry"
  wanted "$name" || continue
  n=$((n + 1))
  CASE_DIR=$STAND_WORK/case-$n
  mkdir -p "$CASE_DIR"
  CASE_RES=$CASE_DIR/resources
  : >"$CASE_RES"
  start=$SECONDS
  # shellcheck disable=SC2086
  (
    set -e
    shopt -s inherit_errexit
    trap case_cleanup EXIT
    CASE_FAILS=0
    "$fn" $args
    [ "$CASE_FAILS" -eq 0 ]
  ) >"$CASE_DIR/log" 2>&1
  rc=$?
  took=$((SECONDS - start))
  if [ $rc -eq 0 ]; then
    passed=$((passed + 1))
    echo "ok    $name (${took}s)"
  elif [ $rc -eq 77 ]; then
    skipped=$((skipped + 1))
    echo "skip  $name: $(tail -1 "$CASE_DIR/log")"
  else
    failed=$((failed + 1))
    echo "FAIL  $name (${took}s)"
    sed 's/^/    /' "$CASE_DIR/log"
  fi
done

# Whatever happened, nothing the stand attached or mounted may stay behind.
left=$(awk -F'\t' '{ print $1, $2 }' "$STAND_WORK/own-loops" | while read -r dev file; do
  [ "$(cat "/sys/block/${dev#/dev/}/loop/backing_file" 2>/dev/null)" = "$file" ] && echo "$dev"
done)
mounts=$(grep -c " $STAND_WORK/" /proc/mounts || true)
if [ -n "$left" ] || [ "$mounts" -gt 0 ]; then
  failed=$((failed + 1))
  echo "FAIL  stand clean-up: still attached: ${left:-none}; mounts left: $mounts"
fi

summary="$passed passed, $failed failed"
[ $skipped -gt 0 ] && summary+=", $skipped skipped"
echo "$summary"
[ $failed -eq 0 ]
