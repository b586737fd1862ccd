#!/usr/bin/env bash
# Fails when a file includes a header from a layer above its own, so the
# picture of the layers (arrows down only) stays true:
#   os < engines, inventory, filesystems < partition < platform < jobs < ui/kit < ui/report
#   < ui/screens, tools < app
# (the command line writes its report with ui/report, but uses no screen);
# nothing below ui includes Qt.
set -euo pipefail
cd "$(dirname "$0")/.."

rank() {
  case "$1" in
    os) echo 0 ;;
    engines|inventory|filesystems) echo 1 ;;
    partition) echo 2 ;;
    platform) echo 3 ;;
    jobs) echo 4 ;;
    ui/kit) echo 5 ;;
    ui/report) echo 6 ;;
    ui/screens|tools) echo 7 ;;
    app) echo 8 ;;
    *) echo "" ;;
  esac
}

area_of() {  # src/ui/kit/x.h → ui/kit, src/platform/sim/x.h → platform
  local p="${1#src/}"
  case "$p" in
    ui/*) echo "$p" | cut -d/ -f1-2 ;;
    *) echo "$p" | cut -d/ -f1 ;;
  esac
}

# Dependencies still being removed: "from>to" pairs reported but not failed.
allowed=()

bad=0
while IFS= read -r file; do
  from=$(area_of "$file")
  from_rank=$(rank "$from")
  [ -n "$from_rank" ] || continue
  while IFS= read -r inc; do
    to=$(area_of "src/$inc")
    to_rank=$(rank "$to")
    [ -n "$to_rank" ] || continue
    [ "$to" = "$from" ] && continue
    # Same rank, different area (engines and inventory, tools and ui/screens):
    # neither may use the other.
    if [ "$to_rank" -ge "$from_rank" ]; then
      if [[ " ${allowed[*]} " == *" $from>$to "* ]]; then continue; fi
      echo "layer: $file ($from) includes $inc ($to)"
      bad=1
    fi
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
  if [ "$from_rank" -le 4 ] && grep -qE '^#include <Q' "$file"; then
    echo "layer: $file ($from) includes a Qt header"
    bad=1
  fi
done < <(git ls-files 'src/*.h' 'src/*.cpp')

exit $bad
