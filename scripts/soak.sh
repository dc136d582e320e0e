#!/usr/bin/env bash
# Fault soak: headless Kelvix against kelvix-sim for a set time while the simulator injects
# random faults, a remote client stages, writes and reads back parameters and the real-time
# log runs; then checks the outcome and prints a summary (exit status 0 only if all passed).
#
# usage: scripts/soak.sh [-t MINUTES (default 30)] [--seed N] [--keep DIR] [-v]
#   -t MINUTES       how long faults are injected (the recovery of the last one comes on top)
#   --seed N         seed of the fault and write sequence (default 1)
#   --keep DIR       keep the logs here: faults.log (every fault with its time), kelvix.log,
#                    sim.log, realtime.csv; default: a temporary folder, printed at the start
#   --fault-interval S   mean seconds from the link's return after a fault to the next (default 15)
#   --kinds K,K,...  only these fault kinds (python3 scripts/soak.py --help lists them)
#   -v               print every fault and write as it happens
# Builds kelvix and kelvix-sim first when build/ is missing or out of date.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
if [ -f "$build/build.ninja" ]; then
  ninja -C "$build" kelvix kelvix-sim >/dev/null
else
  BUILD_DIR=$build bash "$root/scripts/build.sh" -DKELVIX_BENCH=OFF
fi
exec python3 "$root/scripts/soak.py" --bin "$build/bin" "$@"
