#!/usr/bin/env bash
# Builds Kelvix with ThreadSanitizer into build-tsan/ (or $BUILD_DIR) and runs every test under
# it, the window's tests on the offscreen platform. Fails on any report: halt_on_error makes the
# reporting test fail. tests/tsan.supp holds the suppressions for the uninstrumented Qt libraries.
# Run the tests through ctest, one process per test case, not a whole test program at once: Qt
# starts child processes with clone(CLONE_VM | CLONE_VFORK), and the child's calls pass through the
# sanitizer's interceptors in the parent's memory, so later tests in the same process can get
# reports about locks that were in fact held.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-tsan}
# Set before building too: the build lists each test program's cases by running it.
export QT_QPA_PLATFORM=offscreen
export TSAN_OPTIONS="suppressions=$root/tests/tsan.supp:halt_on_error=1:second_deadlock_stack=1${TSAN_EXTRA_OPTIONS:+:$TSAN_EXTRA_OPTIONS}"
# -O1 and line tables: what the sanitizer needs for its reports, in 40 % less compile time than -O2
# with full debug information.
BUILD_DIR="$build" BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} bash "$root/scripts/build.sh" \
  -DKELVIX_SANITIZE=thread -DKELVIX_BENCH=OFF "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" "$@"
(cd "$build" && ctest --output-on-failure -j2 --timeout 900)
