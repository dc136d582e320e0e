#!/usr/bin/env bash
# Checks that every C++ file in src/ sim/ tools/ tests/ bench/ fuzz/ is formatted as .clang-format
# says. Lists the files that are not and exits 1; exits 0 when all are formatted.
#   scripts/check-format.sh [--fix] [DIR]
# DIR is the checkout to check (default: this one). --fix formats the files in place instead.
# The formatter is the clang-format on PATH (Debian's, from scripts/setup.sh), or $CLANG_FORMAT;
# other major versions may format a few constructs differently.
set -euo pipefail
fix=0
if [ "${1:-}" = --fix ]; then
  fix=1
  shift
fi
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
root=$(cd "$root" && pwd)
clang_format=${CLANG_FORMAT:-clang-format}
if ! command -v "$clang_format" >/dev/null 2>&1; then
  echo "check-format: $clang_format not found (bash scripts/setup.sh installs it)" >&2
  exit 2
fi
if [ ! -f "$root/.clang-format" ]; then
  echo "check-format: no .clang-format in $root" >&2
  exit 2
fi

cd "$root"
if ! "$clang_format" --style=file --dump-config >/dev/null; then
  echo "check-format: $root/.clang-format cannot be read" >&2
  exit 2
fi
dirs=()
for d in src sim tools tests bench fuzz; do
  [ -d "$d" ] && dirs+=("$d")
done
((${#dirs[@]})) || exit 0
mapfile -d '' files < <(find "${dirs[@]}" -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.hpp' -o -name '*.cc' \) -print0 | sort -z)
((${#files[@]})) || exit 0

jobs=$(nproc 2>/dev/null || echo 2)
if ((fix)); then
  printf '%s\0' "${files[@]}" | xargs -0 -P"$jobs" -n 16 "$clang_format" -i --style=file
  exit 0
fi

# Batches run in parallel, each writing its diagnostics to a file of its own so that their
# output cannot mix; one diagnostic ("FILE:LINE:COL: error: ...") names each unformatted file.
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
printf '%s\0' "${files[@]}" |
  xargs -0 -P"$jobs" -n 16 sh -c '"$0" --dry-run -Werror --ferror-limit=1 --style=file "$@" 2>"$(mktemp -p "'"$out"'")"' \
    "$clang_format" || true
mapfile -t bad < <(cat "$out"/* | sed -n 's/^\(.*\.\(cpp\|h\|hpp\|cc\)\):[0-9]*:[0-9]*: error: .*/\1/p' | sort -u)
if ((${#bad[@]})); then
  echo "check-format: ${#bad[@]} of ${#files[@]} files are not formatted (fix: bash scripts/check-format.sh --fix):"
  printf '  %s\n' "${bad[@]}"
  exit 1
fi
# A failure that named no file (a crash, say) must not pass.
if [ -n "$(cat "$out"/*)" ]; then
  echo "check-format: clang-format failed:" >&2
  cat "$out"/* | head -n 20 >&2
  exit 1
fi
echo "check-format: ${#files[@]} files formatted"
