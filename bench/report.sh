#!/usr/bin/env bash
# Runs every benchmark program and writes docs/BENCHMARKS.md: our figures set against
# references measured in the same run, with the machine and the date (bench/report.py).
#   bash bench/report.sh [--quick] [--idle]
# --quick  one short repetition of each benchmark (a check run) instead of three
# --idle   also the idle-window CPU (a simulator and a virtual display; 60 s per tab, 10 s with
#          --quick)
# BUILD_DIR (default build/) is configured and built with scripts/build.sh when it has no
# benchmarks yet; otherwise only the benchmark programs are brought up to date. The raw
# results (JSON, console logs) stay in BUILD_DIR/bench-results.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
bin=$build/bin
quick=0
idle=0
for a in "$@"; do
  case $a in
    --quick) quick=1 ;;
    --idle) idle=1 ;;
    -h | --help)
      sed -n '2,10p' "$0"
      exit 0
      ;;
    *)
      echo "report: unknown option $a" >&2
      exit 2
      ;;
  esac
done

# --- build -----------------------------------------------------------------------------------
if [ ! -f "$build/build.ninja" ] || ! grep -q '^KELVIX_BENCH:BOOL=ON' "$build/CMakeCache.txt"; then
  BUILD_DIR=$build bash "$root/scripts/build.sh" -DKELVIX_BENCH=ON
fi
ninja -C "$build" build.ninja >/dev/null # picks up bench programs added since the last configure

# The programs: every bench/*.cpp, and every program the table reads (built or not).
programs=()
for src in "$root"/bench/*.cpp; do
  programs+=("$(basename "$src" .cpp)")
done
while read -r p; do
  [[ " ${programs[*]} " == *" $p "* ]] || programs+=("$p")
done < <(python3 "$root/bench/report.py" --list-binaries)

targets=()
for p in "${programs[@]}"; do
  if ninja -C "$build" -t query "$p" >/dev/null 2>&1; then targets+=("$p"); fi
done
((idle)) && targets+=(kelvix-sim)
# A program that does not build must not stop the others: it is reported as not built below
# (or, when an older binary is left, run as that; the message says so).
if ((${#targets[@]})) && ! ninja -C "$build" -k 0 "${targets[@]}"; then
  echo "report: *** some benchmark programs FAILED TO BUILD (see above); older binaries may run ***" >&2
fi

# --- run -------------------------------------------------------------------------------------
results=$build/bench-results
rm -rf "$results"
mkdir -p "$results"
if ((quick)); then
  run_flags=(--benchmark_min_time=0.05)
  mode="quick (one repetition, 0.05 s minimum per benchmark)"
  idle_seconds=10
else
  run_flags=(--benchmark_repetitions=3 --benchmark_report_aggregates_only=true)
  mode="full (three repetitions, medians)"
  idle_seconds=60
fi

not_built=()
status() { echo "$2" >"$results/$1.status"; }

# The idle window needs a simulator to connect to and, when there is one, a virtual display.
run_idle() {
  local port sim rc=0
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  "$bin/kelvix-sim" --tcp "$port" >"$results/kelvix-sim.log" 2>&1 &
  sim=$!
  sleep 0.5
  local run=(env KELVIX_SIM_PORT="$port" KELVIX_IDLE_SECONDS="$idle_seconds")
  if command -v xvfb-run >/dev/null 2>&1; then
    run=(xvfb-run -a "${run[@]}" QT_QPA_PLATFORM=xcb)
  fi
  "${run[@]}" "$bin/bench_view_idle_window" --benchmark_out_format=json \
    --benchmark_out="$results/bench_view_idle_window.json" 2>&1 | tee "$results/bench_view_idle_window.log" || rc=$?
  kill "$sim" 2>/dev/null || true
  wait "$sim" 2>/dev/null || true
  return $rc
}

for p in "${programs[@]}"; do
  if [ ! -x "$bin/$p" ]; then
    echo "report: *** $p is NOT BUILT (no $bin/$p): its rows are marked \"not built\" ***" >&2
    status "$p" "not built"
    not_built+=("$p")
    continue
  fi
  echo "report: running $p" >&2
  rc=0
  if [ "$p" = bench_view_idle_window ]; then
    if ((!idle)); then
      status "$p" "not run (pass --idle: it needs a simulator and ${idle_seconds} s per tab)"
      continue
    fi
    run_idle || rc=$?
  else
    "$bin/$p" "${run_flags[@]}" --benchmark_out_format=json --benchmark_out="$results/$p.json" 2>&1 |
      tee "$results/$p.log" || rc=$?
  fi
  if ((rc)); then
    echo "report: *** $p FAILED (exit $rc), see $results/$p.log ***" >&2
    status "$p" "failed: exit $rc (log: $results/$p.log)"
  fi
done

((idle)) && mode+=", idle window ${idle_seconds} s per tab"
python3 "$root/bench/report.py" --results "$results" --build-dir "$build" --out "$root/docs/BENCHMARKS.md" \
  --mode "$mode"
if ((${#not_built[@]})); then
  echo "report: *** NOT BUILT: ${not_built[*]} — their rows say so ***" >&2
fi
