#!/usr/bin/env bash
# Builds the Debian package of Kelvix (kelvix, kelvix-sim, kelvixctl, desktop entry, icon, udev
# rule for the USB bridges) from a Release build without tests and benchmarks in
# build-release/ (or $BUILD_DIR), and prints the package's path on the last line.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-release}

# CPack works out the package's dependencies with dpkg-shlibdeps (dpkg-dev) on the files that
# file(1) shows to be programs.
bash "$root/scripts/setup.sh" dpkg-dev file >&2
# Without tests and benchmarks the build holds nothing but the three programs.
BUILD_DIR=$build BUILD_TYPE=Release bash "$root/scripts/build.sh" -DKELVIX_TESTS=OFF -DKELVIX_BENCH=OFF >&2

rm -f "$build"/kelvix_*.deb
(cd "$build" && cpack -G DEB) >&2
debs=("$build"/kelvix_*.deb)
[ -f "${debs[0]}" ] || { echo "package: cpack made no kelvix_*.deb in $build" >&2; exit 1; }
echo "${debs[0]}"
