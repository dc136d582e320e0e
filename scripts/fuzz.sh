#!/usr/bin/env bash
# Builds the fuzz targets with clang into build-fuzz/ and runs each one for a while on a
# working copy of its committed corpus (fuzz/corpus/<target>/). New inputs the fuzzer finds
# stay in the working copy (build-fuzz/fuzz-work/<target>/corpus), never in the checkout.
#
#   scripts/fuzz.sh [-t SECONDS_PER_TARGET] [-j PARALLEL] [TARGET...]
#
# Prints per target the runs, the coverage and the result; exits non-zero when any target
# crashed, hung, leaked, ran out of memory or had a sanitizer report. The input that did it
# is kept in build-fuzz/fuzz-work/<target>/artifacts/.
#
# Environment: FUZZ_BUILD_DIR (default build-fuzz), FUZZ_NO_BUILD=1 to run what is built,
# FUZZ_RSS_LIMIT_MB (default 2048).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

usage()
{
    echo "usage: scripts/fuzz.sh [-t SECONDS_PER_TARGET (default 60)] [-j PARALLEL (default 1)] [TARGET...]" >&2
    echo "targets: $(all_targets | tr '\n' ' ')" >&2
    exit 2
}

# The targets: the fuzz/*.cpp files that define LLVMFuzzerTestOneInput.
all_targets()
{
    grep -l 'LLVMFuzzerTestOneInput(const' "$root"/fuzz/*.cpp | xargs -n1 basename | sed 's/\.cpp$//' |
        grep -vx replay_main
}

seconds=60
parallel=1
while getopts "t:j:h" opt; do
    case "$opt" in
        t) seconds=$OPTARG ;;
        j) parallel=$OPTARG ;;
        *) usage ;;
    esac
done
shift $((OPTIND - 1))
[[ "$seconds" =~ ^[0-9]+$ && "$parallel" =~ ^[1-9][0-9]*$ ]] || usage

targets=("$@")
if ((${#targets[@]} == 0)); then
    mapfile -t targets < <(all_targets)
fi
for t in "${targets[@]}"; do
    [ -f "$root/fuzz/$t.cpp" ] || { echo "fuzz: no target $t" >&2; usage; }
done

build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
if [ "${FUZZ_NO_BUILD:-0}" != 1 ]; then
    bash "$root/scripts/setup.sh" --fuzz
    launcher=()
    if command -v ccache >/dev/null 2>&1; then
        export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(dirname "$root")}
        export CCACHE_NOHASHDIR=1
        launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
        -DKELVIX_FUZZ=ON -DKELVIX_GUI=OFF -DKELVIX_BENCH=OFF "${launcher[@]}" >/dev/null
    ninja -C "$build" -j"$(nproc)" $(printf 'fuzz_%s ' "${targets[@]}")
fi

work=$build/fuzz-work
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:symbolize=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# Runs one target; its summary line goes to $work/<target>/summary.
run_target()
{
    local t=$1
    local dir=$work/$t
    rm -rf "$dir/corpus" "$dir/log"
    mkdir -p "$dir/corpus" "$dir/artifacts"
    cp "$root/fuzz/corpus/$t"/* "$dir/corpus/"
    local status=0
    "$build/bin/fuzz_$t" "$dir/corpus" \
        -max_total_time="$seconds" -timeout=10 -rss_limit_mb="${FUZZ_RSS_LIMIT_MB:-2048}" -detect_leaks=1 \
        -artifact_prefix="$dir/artifacts/" -print_final_stats=1 >"$dir/log" 2>&1 || status=$?

    local runs cov result
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -1)
    cov=$(grep -o 'cov: [0-9]*' "$dir/log" | tail -1 | sed 's/cov: //')
    local found
    found=$(find "$dir/artifacts" -type f -newer "$dir/log.start" 2>/dev/null | head -1)
    if ((status == 0)) && [ -z "$found" ]; then
        result=clean
    else
        local kind
        kind=$(grep -o -m1 -E 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer): [a-z-]+|runtime error|fuzz invariant broken: .*' "$dir/log" || true)
        result="FAILED (exit $status${kind:+: $kind}${found:+; input kept: $found})"
    fi
    printf '%-18s runs %-12s cov %-6s %s\n' "$t" "${runs:-?}" "${cov:-?}" "$result" >"$dir/summary"
}

mkdir -p "$work"
echo "fuzz: ${#targets[@]} target(s), ${seconds} s each, ${parallel} at a time; work in $work"
running=0
for t in "${targets[@]}"; do
    mkdir -p "$work/$t"
    rm -f "$work/$t/summary"
    touch "$work/$t/log.start"
    run_target "$t" &
    running=$((running + 1))
    if ((running >= parallel)); then
        wait -n || true
        running=$((running - 1))
    fi
done
wait || true

failed=0
echo "fuzz: results"
for t in "${targets[@]}"; do
    if [ -f "$work/$t/summary" ]; then
        cat "$work/$t/summary"
        grep -q ' clean$' "$work/$t/summary" || failed=1
    else
        printf '%-18s FAILED (no result)\n' "$t"
        failed=1
    fi
done
if ((failed)); then
    echo "fuzz: FAILED (logs in $work/<target>/log)"
    exit 1
fi
echo "fuzz: all clean"
