#!/usr/bin/env bash
# The cost of a connected, idle window as a user's machine sees it: starts the simulated
# controller and Kelvix connected to it under a virtual display, lets the connection settle,
# then reads Kelvix's CPU time and resident memory from /proc over SECONDS (default 60).
#   scripts/measure-idle.sh [SECONDS] [TAB]
# TAB (default Monitor) is clicked in the tab row first (needs xdotool): Monitor or Chart.
# The simulator listens on a loopback address of its own, so other simulators can run too.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${BIN_DIR:-$root/build/bin}
seconds=${1:-60}
tab=${2:-Monitor}
host=127.0.0.$((100 + RANDOM % 100))

inner=$(mktemp)
trap 'rm -f "$inner"' EXIT
cat >"$inner" <<'INNER'
set -euo pipefail
bin=$1 seconds=$2 tab=$3 host=$4
"$bin/kelvix-sim" --host "$host" --tcp 50000 >/dev/null 2>&1 &
sim=$!
sleep 0.5
"$bin/kelvix" /IP "$host" >/dev/null 2>&1 &
app=$!
trap 'kill $app $sim 2>/dev/null || true' EXIT
sleep 10  # window up, connected, first full parameter read done
if [ "$tab" = Chart ]; then
  win=$(xdotool search --sync --pid $app --onlyvisible | head -1)
  # The Chart tab is the second one of the tab row, at the window's top left.
  xdotool mousemove --window "$win" 80 12 click 1
  sleep 2
fi
hz=$(getconf CLK_TCK)
ticks() { awk '{print $14 + $15}' "/proc/$app/stat"; }
t0=$(ticks)
sleep "$seconds"
t1=$(ticks)
rss=$(awk '/VmRSS/ {print $2}' "/proc/$app/status")
awk -v t="$((t1 - t0))" -v hz="$hz" -v s="$seconds" -v rss="$rss" -v tab="$tab" \
  'BEGIN { printf "tab %s: %.2f%% of one core over %d s, resident %.1f MB\n", tab, 100 * t / hz / s, s, rss / 1024 }'
INNER
xvfb-run -a bash "$inner" "$bin" "$seconds" "$tab" "$host"
