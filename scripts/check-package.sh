#!/usr/bin/env bash
# Proves that the Debian package installs, runs and is removed cleanly on a fresh Debian
# bookworm: a minimal system made by debootstrap (made once and kept under the cache folder,
# copied afresh for every run), the package installed there with apt-get (which fetches the Qt
# runtime from the mirror), the programs started, the desktop entry, icon and udev rule looked
# for, then the package purged and every file it had installed looked for again.
#
#   sudo bash scripts/check-package.sh [PATH/kelvix_VERSION_ARCH.deb]
#
# Without an argument it checks the newest package in build-release/, building one with
# scripts/package.sh when there is none. Runs as root (debootstrap, chroot, mount) and needs the
# network; not part of CI. Exit status 0 only when every check passed.
#
# Environment: KELVIX_PKGCHECK_CACHE (default /var/cache/kelvix-pkgcheck) holds the minimal
# system and the downloaded packages; KELVIX_DEBIAN_MIRROR (default http://deb.debian.org/debian).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cache=${KELVIX_PKGCHECK_CACHE:-/var/cache/kelvix-pkgcheck}
mirror=${KELVIX_DEBIAN_MIRROR:-http://deb.debian.org/debian}
suite=bookworm

if [ "$(id -u)" -ne 0 ]; then
  echo "check-package: must run as root (debootstrap, chroot and mount)" >&2
  exit 1
fi

deb=${1:-}
if [ -z "$deb" ]; then
  deb=$(ls -t "$root"/build-release/kelvix_*.deb 2>/dev/null | head -n1 || true)
  if [ -z "$deb" ]; then
    deb=$(bash "$root/scripts/package.sh" | tail -n1)
  fi
fi
[ -f "$deb" ] || { echo "check-package: no package at '$deb'" >&2; exit 1; }
deb=$(cd "$(dirname "$deb")" && pwd)/$(basename "$deb")
version=$(dpkg-deb -f "$deb" Version)
echo "check-package: $deb (version $version)"

if ! command -v debootstrap >/dev/null 2>&1; then
  echo "check-package: installing debootstrap"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap
fi

# The pristine minimal system, made once. A lock keeps two runs from making it at once.
mkdir -p "$cache/archives"
base=$cache/$suite
exec 9>"$cache/lock"
flock 9
if [ ! -f "$base/.kelvix-base-complete" ]; then
  echo "check-package: making a minimal Debian $suite in $base (once)"
  rm -rf "$base.tmp"
  debootstrap --variant=minbase "$suite" "$base.tmp" "$mirror"
  touch "$base.tmp/.kelvix-base-complete"
  rm -rf "$base"
  mv "$base.tmp" "$base"
fi
flock -u 9

work=$(mktemp -d "${TMPDIR:-/tmp}/kelvix-pkgcheck.XXXXXX")
target=$work/root
mounts=()
cleanup() {
  local status=$? busy=0 k
  for ((k = ${#mounts[@]} - 1; k >= 0; k--)); do
    umount "${mounts[k]}" 2>/dev/null || umount -l "${mounts[k]}" 2>/dev/null || true
  done
  for k in "${mounts[@]}"; do
    if mountpoint -q "$k"; then
      echo "check-package: $k is still mounted; leaving $work in place" >&2
      busy=1
    fi
  done
  ((busy)) || rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

echo "check-package: fresh copy of the minimal system in $target"
cp -a "$base" "$target"
mount -t proc proc "$target/proc" && mounts+=("$target/proc")
mount --bind /dev "$target/dev" && mounts+=("$target/dev")
mount --bind /dev/pts "$target/dev/pts" && mounts+=("$target/dev/pts")
mount --bind "$cache/archives" "$target/var/cache/apt/archives" && mounts+=("$target/var/cache/apt/archives")
cp -L /etc/resolv.conf "$target/etc/resolv.conf"
cat >"$target/etc/apt/sources.list" <<END
deb $mirror $suite main
deb $mirror $suite-updates main
deb http://deb.debian.org/debian-security $suite-security main
END
# No service starts inside the chroot.
printf '#!/bin/sh\nexit 101\n' >"$target/usr/sbin/policy-rc.d"
chmod 755 "$target/usr/sbin/policy-rc.d"
install -m 644 "$deb" "$target/tmp/"
debname=$(basename "$deb")

# Runs a command in the chroot with a clean environment: no display, no inherited Qt settings.
in_root() {
  chroot "$target" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    HOME=/root LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"
}

failures=0
pass() { echo "PASS: $*"; }
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# check DESCRIPTION COMMAND...: the command must succeed; its output is shown indented.
check() {
  local what=$1 out
  shift
  if out=$("$@" 2>&1); then
    pass "$what"
  else
    fail "$what"
  fi
  [ -z "$out" ] || sed -n '1,8s/^/    /p' <<<"$out"
}

echo "check-package: installing the package in the chroot"
in_root apt-get update -qq
if in_root sh -c "cd /tmp && apt-get install -y -q ./$debname"; then
  pass "apt-get install -y ./$debname"
else
  fail "apt-get install -y ./$debname"
  exit 1
fi

check "dpkg reports kelvix $version installed" \
  bash -c "[ \"\$(chroot '$target' dpkg-query -W -f='\${Status} \${Version}' kelvix)\" = 'install ok installed $version' ]"
check "kelvix --version without a display prints $version" \
  bash -c "out=\$(chroot '$target' /usr/bin/env -i PATH=/usr/bin:/bin kelvix --version) && echo \"\$out\" && grep -qF '$version' <<<\"\$out\""
check "kelvix-sim --help" in_root kelvix-sim --help
check "kelvixctl --help" in_root kelvixctl --help
check "every program finds its libraries" \
  bash -c "! chroot '$target' ldd /usr/bin/kelvix /usr/bin/kelvix-sim /usr/bin/kelvixctl | grep 'not found'"
check "programs in /usr/bin are exactly kelvix, kelvix-sim, kelvixctl" \
  bash -c "[ \"\$(chroot '$target' dpkg -L kelvix | grep '^/usr/bin/' | sort | tr '\n' ' ')\" = '/usr/bin/kelvix /usr/bin/kelvix-sim /usr/bin/kelvixctl ' ]"
check "desktop entry starts kelvix with the kelvix icon" \
  bash -c "grep -qx 'Exec=kelvix' '$target/usr/share/applications/kelvix.desktop' && grep -qx 'Icon=kelvix' '$target/usr/share/applications/kelvix.desktop'"
check "icon is a PNG" \
  bash -c "head -c 8 '$target/usr/share/icons/hicolor/256x256/apps/kelvix.png' | od -An -tx1 | grep -q '89 50 4e 47 0d 0a 1a 0a'"
rules=$target/lib/udev/rules.d/60-kelvix-ftdi.rules
check "udev rule gives FTDI serial ports to the dialout group" \
  grep -E 'ATTRS\{idVendor\}=="0403".*GROUP="dialout".*MODE="0660"' "$rules"
check "udev rule sets the FTDI latency timer to 1 ms" \
  grep -E 'DRIVER=="ftdi_sio".*ATTR\{latency_timer\}="1"' "$rules"
check "the dialout group exists" in_root getent group dialout
check "README installed" test -s "$target/usr/share/doc/kelvix/README.md"

# Removal: every file the package installed must be gone afterwards; a directory may stay only
# when the minimal system had it already (/lib is a link to /usr/lib there) or another package
# owns it too.
in_root dpkg -L kelvix >"$work/files.txt"
echo "check-package: purging the package ($(wc -l <"$work/files.txt") paths listed by dpkg -L)"
check "apt-get purge -y kelvix" in_root apt-get purge -y -q kelvix
check "dpkg no longer knows kelvix" bash -c "! chroot '$target' dpkg-query -W kelvix"
left=()
while IFS= read -r path; do
  [ -n "$path" ] && [ "$path" != "/." ] || continue
  if [ -d "$target$path" ]; then
    if [ ! -e "$base$path" ] && ! in_root dpkg-query -S "$path" >/dev/null 2>&1; then
      left+=("$path/")
    fi
  elif [ -e "$target$path" ] || [ -L "$target$path" ]; then
    left+=("$path")
  fi
done <"$work/files.txt"
if ((${#left[@]})); then
  fail "files of the package left after purge: ${left[*]}"
else
  pass "no file of the package left after purge"
fi

if ((failures)); then
  echo "check-package: $failures check(s) FAILED"
  exit 1
fi
echo "check-package: all checks passed"
