#!/usr/bin/env bash
# Builds and starts the demo: the real program on a simulated machine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh
echo "velmora-demo is not yet available: the application is still being built."
exit 1
