#!/usr/bin/env bash
# Installs what is missing, builds, starts the simulated controller and Kelvix connected to it.
# Extra arguments go to kelvix (e.g. --headless). The simulator stops with Kelvix.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
bin="$root/build/bin"
if [ -x "$bin/kelvix-sim" ]; then
  "$bin/kelvix-sim" --tcp 50000 &
  sim=$!
  trap 'kill $sim 2>/dev/null || true' EXIT
  sleep 0.3
  "$bin/kelvix" /IP 127.0.0.1 "$@"
else
  "$bin/kelvix" "$@"
fi
