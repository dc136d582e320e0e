#!/usr/bin/env bash
# Runs every command of the user guide (docs/USER_GUIDE.md) against the simulated controller and
# fails when one exits non-zero or prints other output than the guide shows, or when a text the
# guide quotes in double quotes is none of the program's own texts.
#
# Which commands run, and how (the full convention is at the top of scripts/check-guide.py):
#   - only ```console blocks run; ```text blocks (USB bridge, window, hardware) never do;
#   - "$ " starts a command, the lines after it are its expected output ("..." skips text);
#   - a command ending in " &" stays in the background until the check ends; the guide itself
#     starts kelvix-sim on 127.0.0.42:50000 (control port 50001) and headless kelvix with the
#     remote interface on 127.0.0.42:47142, and the checker uses exactly those;
#   - each command runs with `bash -c` from the repository root, with a time limit.
#
# usage: scripts/check-guide.sh [--bin DIR] [--no-build] [--timeout SECONDS] [--list]
#   --bin DIR     use the programs in DIR instead of build/bin (the replacement is printed)
#   --no-build    do not build when a program is missing
#   --list        print the commands the check would run, and stop
# Run as root, the check gets a network namespace of its own (unshare -n), so the guide's fixed
# ports cannot clash with other programs on this machine, and an empty /tmp/kelvix-guide of its
# own (unshare -m, tmpfs), so two checks at once do not share files; otherwise the ports must
# be free.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
args=("$@")
bin=$root/build/bin
build=1
pass=()
while [ $# -gt 0 ]; do
  case $1 in
    --bin) bin=$(realpath -m "$2"); pass+=(--bin "$bin"); shift 2 ;;
    --no-build) build=0; shift ;;
    --timeout) pass+=(--timeout "$2"); shift 2 ;;
    --list) pass+=(--list); shift ;;
    -h|--help) sed -n '2,/^set /p' "$0" | sed -n 's/^# \{0,1\}//p'; exit 0 ;;
    *) echo "check-guide: unknown argument $1" >&2; exit 2 ;;
  esac
done

if [ "${KELVIX_GUIDE_INNER:-}" != 1 ]; then
  missing=0
  for program in kelvix kelvix-sim kelvixctl; do
    [ -x "$bin/$program" ] || missing=1
  done
  if [ $missing = 1 ]; then
    [ $build = 1 ] || { echo "check-guide: $bin lacks kelvix, kelvix-sim or kelvixctl (build first)" >&2; exit 2; }
    [ "$bin" = "$root/build/bin" ] || { echo "check-guide: nothing to run in $bin" >&2; exit 2; }
    BUILD_DIR=$root/build bash "$root/scripts/build.sh"
  fi
  export KELVIX_GUIDE_INNER=1
  if [ "$(id -u)" -eq 0 ] && unshare -n -m true 2>/dev/null; then
    exec unshare -n -m bash -c 'ip link set lo up && mkdir -p /tmp/kelvix-guide &&
      { mount -t tmpfs kelvix-guide /tmp/kelvix-guide 2>/dev/null || true; } && exec "$@"' - bash "$0" "${args[@]}"
  fi
fi

# Headless kelvix needs no display; the guide's commands never open a window.
unset DISPLAY WAYLAND_DISPLAY
exec python3 "$root/scripts/check-guide.py" --root "$root" "${pass[@]}" "$root/docs/USER_GUIDE.md"
