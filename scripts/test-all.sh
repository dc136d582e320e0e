#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds, and runs every test: first the normal
# build, then the logic again under AddressSanitizer and UndefinedBehaviorSanitizer, then everything
# (the window's tests too) under ThreadSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/check-format.sh"

export QT_QPA_PLATFORM=offscreen
# Line tables only (-g1): backtraces keep their files and lines, and the build takes a fifth less
# time than with full debug information.
bash "$root/scripts/build.sh" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
(cd "$root/build" && ctest --output-on-failure -j2 --timeout 300)

if [ "${KELVIX_SKIP_SANITIZERS:-0}" != 1 ]; then
  BUILD_DIR="$root/build-asan" BUILD_TYPE=Debug bash "$root/scripts/build.sh" \
    -DKELVIX_SANITIZE=ON -DKELVIX_GUI=OFF -DKELVIX_BENCH=OFF
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  (cd "$root/build-asan" && ctest --output-on-failure -j2 --timeout 600)
  bash "$root/scripts/test-tsan.sh"
fi
