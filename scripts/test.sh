#!/usr/bin/env bash
# Builds everything and runs every test: the normal Linux build (and, as
# root, its Debian package installed and removed again), the two sanitizer
# builds, and the Windows cross build under Wine. After the Linux build's
# tests, the block-device stand runs the command on real loop devices (needs
# root; it skips without, except under CI=true).
# Usage: scripts/test.sh [linux|asan|tsan|mingw ...]   (default: all four)
# Compiles go through ccache when it is installed, into a cache that outlives
# the checkout (VELMORA_CCACHE_DIR, default ~/.cache/velmora-ccache), so a
# fresh clone in another folder still finds its objects there.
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

launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_DIR="${VELMORA_CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/velmora-ccache}"
  # Paths below the checkout are hashed relative to it, and the build folder
  # is left out of the hash: clones in different folders share the objects.
  export CCACHE_BASEDIR="$PWD"
  export CCACHE_NOHASHDIR=true
  export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-10G}"
  mkdir -p "$CCACHE_DIR"
  ccache --zero-stats >/dev/null
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# Minutes and seconds since the start, for the phase lines.
started=$SECONDS
elapsed() { printf '%dm%02ds' $(((SECONDS - started) / 60)) $(((SECONDS - started) % 60)); }

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

for p in "${presets[@]}"; do
  echo "=== $p: configure and build ($(elapsed))"
  # Test files in batches (cmake/velmora.cmake): the test objects, half of
  # the whole build, cost less than half as much.
  cmake --preset "$p" -DVELMORA_WERROR=$werror -DVELMORA_UNITY_TESTS=ON "${launcher[@]}" >/dev/null
  cmake --build --preset "$p" -j "$jobs"
  echo "=== $p: test ($(elapsed))"
  ctest --preset "$p" -j "$jobs" --timeout 600
  if [ "$p" = linux ]; then
    echo "=== linux: block-device stand ($(elapsed))"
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
echo "=== done ($(elapsed))"
if [ ${#launcher[@]} -gt 0 ]; then
  ccache --show-stats | grep -Ei 'hits|misses|cache size' || true
fi
