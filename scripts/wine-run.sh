#!/usr/bin/env bash
# Runs one Windows test program under Wine, without a display and without
# Wine's debug chatter. Used by CTest in the cross build.
set -euo pipefail
export WINEDEBUG=-all
export WINEPREFIX="${WINEPREFIX:-${HOME:-/root}/.velmora-wine}"
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1 || true
fi
exec /usr/lib/wine/wine64 "$@"
