#!/usr/bin/env bash
# Builds and starts the demo: the real program on a simulated machine whose
# disks are image files in a temporary folder (removed when the demo ends).
# No root rights are needed and no real device is touched.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/bootstrap.sh
cmake --preset linux >/dev/null
cmake --build --preset linux --target velmora-demo

demo="$PWD/build/linux/src/app/velmora-demo"  # absolute: the hint below works from any folder
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  cat >&2 <<MSG
velmora-demo is built ($demo), but this machine has no display to show it on.
Run it in a virtual display:
    xvfb-run -a $demo
(or start this script that way: xvfb-run -a bash scripts/demo.sh)
or without any display at all (nothing to see, e.g. for a smoke test):
    QT_QPA_PLATFORM=offscreen $demo
MSG
  exit 1
fi
exec "$demo" "$@"
