#!/usr/bin/env bash
# Runs one Windows test program under Wine, without a display and without
# Wine's debug chatter. Used by CTest in the cross build.
set -euo pipefail
export WINEDEBUG=-all
export WINEPREFIX="${WINEPREFIX:-${HOME:-/root}/.velmora-wine}"
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
# CTest starts several programs at once; the first one creates the prefix
# while the others wait for it.
mkdir -p "$(dirname "$WINEPREFIX")"
(
  flock 9
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1 || true
  fi
) 9>"$WINEPREFIX.lock"
exec /usr/lib/wine/wine64 "$@"
