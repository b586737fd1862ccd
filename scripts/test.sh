#!/usr/bin/env bash
# Builds everything and runs every test: the normal Linux build (and, as
# root, its Debian package installed and removed again), the two sanitizer
# builds, and the Windows cross build under Wine. After the Linux build's
# tests, the block-device stand runs the command on real loop devices (needs
# root; it skips without, except under CI=true).
# Usage: scripts/test.sh [linux|asan|tsan|mingw ...]   (default: all four)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/bootstrap.sh
bash scripts/check_layers.sh
bash scripts/check_format.sh

presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(asan tsan mingw linux)
jobs=$(nproc)
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

for p in "${presets[@]}"; do
  echo "=== $p: configure and build"
  cmake --preset "$p" -DVELMORA_WERROR=$werror >/dev/null
  cmake --build --preset "$p" -j "$jobs"
  echo "=== $p: test"
  ctest --preset "$p" -j "$jobs" --timeout 600
  if [ "$p" = linux ]; then
    echo "=== linux: block-device stand"
    bash tests/blockdev/run.sh build/linux
    # The Debian package, installed into this machine and removed again.
    if [ "$(id -u)" -eq 0 ]; then
      bash scripts/check_deb.sh
    elif [ "${CI:-}" = "true" ]; then
      echo "=== linux: the package check needs root, and CI runs as root" >&2
      exit 1
    else
      echo "=== linux: package check skipped (needs root: scripts/check_deb.sh)"
    fi
  fi
done
