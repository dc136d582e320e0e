#!/usr/bin/env bash
# Runs clang-tidy (checks in .clang-tidy) over the C++ sources of src/ with the compile
# commands of a build (default build/, or $BUILD_DIR; configured by scripts/build.sh).
# Prints each finding once, then a count per check; exits 1 when there is any finding.
#   scripts/tidy.sh [REGEX]    only the source files whose absolute path matches REGEX
# TIDY_CHECKS=LIST changes the checks of .clang-tidy for one run (clang-tidy's -checks syntax).
# Sources clang cannot compile are listed as not analysed (they do not fail the run).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
if [ ! -f "$build/compile_commands.json" ]; then
  echo "tidy: $build/compile_commands.json is missing: run scripts/build.sh first" >&2
  exit 2
fi
for tool in clang-tidy run-clang-tidy python3; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "tidy: $tool not found (apt-get install clang-tidy)" >&2
    exit 2
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The compile commands with GCC's precompiled headers taken out: clang cannot read them, and
# the header they were made from is included as plain text instead.
python3 - "$build/compile_commands.json" "$work" <<'PY'
import json, os, re, shutil, sys
entries = json.load(open(sys.argv[1]))
out = sys.argv[2]
for n, e in enumerate(entries):
    def plain(m):
        copy = os.path.join(out, "pch%d.hxx" % n)
        shutil.copyfile(m.group(1), copy)
        return "-include " + copy
    e["command"] = re.sub(r"-include (\S+cmake_pch\.hxx)", plain, e["command"]).replace(" -Winvalid-pch", "")
json.dump(entries, open(os.path.join(out, "compile_commands.json"), "w"))
PY

filter=${1:-"^$root/src/.*\\.cpp\$"}
start=$(date +%s)
extra=()
[ -n "${TIDY_CHECKS:-}" ] && extra=(-checks="$TIDY_CHECKS")
run-clang-tidy -quiet -p "$work" -j "$(nproc)" "${extra[@]}" "$filter" 2>&1 | sed 's/\x1b\[[0-9;]*m//g' >"$work/log" || true
seconds=$(($(date +%s) - start))

# A header's findings come once per source that includes it: each is kept once.
mapfile -t findings < <(grep -E '^/.*:[0-9]+:[0-9]+: warning: ' "$work/log" | sed "s|^$root/||" | sort -u)
mapfile -t failed < <(sed -n "s|^Error while processing $root/\\(.*\\)\\.\$|\\1|p" "$work/log" | sort -u)
for f in "${failed[@]}"; do
  echo "tidy: not analysed, clang cannot compile $f:"
  grep -E "^$root/$f:[0-9]+:[0-9]+: error: " "$work/log" | sed "s|^$root/|  |" | sort -u
done
if ((${#findings[@]})); then
  printf '%s\n' "${findings[@]}"
  echo "tidy: ${#findings[@]} findings in ${seconds}s, per check:"
  printf '%s\n' "${findings[@]}" | sed -n 's/.*\[\([^]]*\)\]$/\1/p' | sort | uniq -c | sort -rn
  exit 1
fi
echo "tidy: no findings (${seconds}s)"
