#!/usr/bin/env bash
# Builds the Debian package of Kelvix (kelvix, kelvix-sim, kelvixctl, desktop entry, icon, udev
# rule for the USB bridges) from a Release build without tests and benchmarks in
# build-release/ (or $BUILD_DIR), and prints the package's path on the last line.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-release}

bash "$root/scripts/setup.sh" >&2
# dpkg-shlibdeps (dpkg-dev) works out the package's dependencies; file shows it the binaries.
missing=()
for p in dpkg-dev file; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "package: installing ${missing[*]}" >&2
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi

launcher=()
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(dirname "$root")}
  export CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVIX_TESTS=OFF -DKELVIX_BENCH=OFF \
  "${launcher[@]}" >&2
ninja -C "$build" kelvix kelvix-sim kelvixctl >&2

rm -f "$build"/kelvix_*.deb
(cd "$build" && cpack -G DEB) >&2
debs=("$build"/kelvix_*.deb)
[ -f "${debs[0]}" ] || { echo "package: cpack made no kelvix_*.deb in $build" >&2; exit 1; }
echo "${debs[0]}"
