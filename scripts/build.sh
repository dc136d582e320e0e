#!/usr/bin/env bash
# Configures and builds Kelvix into build/ (or the directory given as $BUILD_DIR).
# ccache is used when it is installed; paths below the checkout are hashed relative to it,
# so several checkouts share one cache, and the precompiled headers are cached too (ccache
# asks for the pch_defines and time_macros sloppiness for that).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
launcher=()
if command -v ccache >/dev/null 2>&1; then
  # The settings go into the launcher, so a later `ninja` run by hand hashes the same way.
  ccache_env="CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(dirname "$root")};CCACHE_NOHASHDIR=1"
  ccache_env+=";CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
  # A miss (every source, on a new machine) costs the compile only: depend mode takes the
  # included files from the compiler's dependency file instead of running the preprocessor
  # first, and the inode cache hashes each precompiled header (hundreds of MB) once, not once
  # per source.
  ccache_env+=";CCACHE_DEPEND=1;CCACHE_INODECACHE=1"
  launcher=("-DCMAKE_CXX_COMPILER_LAUNCHER=cmake;-E;env;$ccache_env;ccache")
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} "${launcher[@]}" "$@" >/dev/null
ninja -C "$build" -j"$(nproc)"
