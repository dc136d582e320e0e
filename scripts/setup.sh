#!/usr/bin/env bash
# Installs the Debian packages Kelvix needs to build, test and run, and any further packages
# named as arguments. Idempotent: installs only what is missing, and refreshes the package lists
# once, only when something must be installed.
# --fuzz also installs what the fuzz targets need (clang, libFuzzer's runtime, the symbolizer).
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config clang-format python3
  qt6-base-dev libqcustomplot-dev libxcb1-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth imagemagick xdotool
)
fuzz_packages=(clang libclang-rt-14-dev llvm-14)

for arg in "$@"; do
  case "$arg" in
    --fuzz) packages+=("${fuzz_packages[@]}") ;;
    -*) echo "usage: setup.sh [--fuzz] [PACKAGE...]" >&2; exit 2 ;;
    *) packages+=("$arg") ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "setup: all packages present"
fi
