#!/usr/bin/env bash
# A test stand on one machine: N simulated controllers, each listening on port 50000 at its
# own loopback address (127.0.0.2, 127.0.0.3, ...), and N headless Kelvix instances, each
# connected to its own controller and serving the remote protocol on its own port.
#
# usage: scripts/test-stand.sh [-n N] [--base-port P] [--bin DIR] [--logs DIR] [--check] [-- COMMAND...]
#   -n N          instances (default 2, at most 250)
#   --base-port P remote port of the first instance (default 47100); instance k gets P+k-1
#   --bin DIR     where kelvix, kelvix-sim and kelvixctl are (default build/bin)
#   --logs DIR    one log per process (default: a temporary folder, printed)
#   --check       drive every instance in parallel through kelvixctl remote: stage a value of
#                 its own, write it, and check it landed on its own controller and no other
#   COMMAND       run once every instance answers, with KELVIX_REMOTE_PORTS="P1 P2 ..." and
#                 KELVIX_DEVICE_HOSTS="127.0.0.2 ..." and KELVIX_PIDS set; the stand stops afterwards
# Without --check or COMMAND the stand runs until Ctrl-C.
# Prints "instance K device HOST:50000 control PORT remote PORT pid PID" per instance.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
n=2
base=47100
bin=$root/build/bin
logs=
check=0
command=()
while [ $# -gt 0 ]; do
  case $1 in
    -n) n=$2; shift 2 ;;
    --base-port) base=$2; shift 2 ;;
    --bin) bin=$2; shift 2 ;;
    --logs) logs=$2; shift 2 ;;
    --check) check=1; shift ;;
    --) shift; command=("$@"); break ;;
    *) echo "test-stand: unknown argument $1" >&2; exit 2 ;;
  esac
done
[ "$n" -ge 1 ] && [ "$n" -le 250 ] || { echo "test-stand: -n needs 1..250" >&2; exit 2; }
logs=${logs:-$(mktemp -d /tmp/kelvix-stand.XXXXXX)}
mkdir -p "$logs"

pids=()
stop() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap stop EXIT
trap 'exit 130' INT TERM

hosts=() ports=() controls=() kpids=()
for k in $(seq 1 "$n"); do
  host=127.0.0.$((k + 1))
  "$bin/kelvix-sim" --bind "$host" --tcp 50000 --control 0 >"$logs/sim$k.log" 2>&1 &
  pids+=($!)
  hosts+=("$host")
done
for k in $(seq 1 "$n"); do
  log=$logs/sim$k.log
  for _ in $(seq 1 100); do grep -q '^control ' "$log" && break; sleep 0.1; done
  grep -q '^tcp 50000' "$log" || { echo "test-stand: simulator $k did not start:" >&2; cat "$log" >&2; exit 1; }
  controls+=("$(sed -n 's/^control //p' "$log")")
done
for k in $(seq 1 "$n"); do
  port=$((base + k - 1))
  "$bin/kelvix" --headless /IP "${hosts[k-1]}" /RimoTCP_Interface "$port" /RimoTCP_Bind 127.0.0.1 \
    >"$logs/kelvix$k.log" 2>&1 &
  pids+=($!)
  kpids+=($!)
  ports+=("$port")
done

# Ready when every instance answers "Is Connected" with "OK" (its device link is up).
for k in $(seq 1 "$n"); do
  ready=0
  for _ in $(seq 1 300); do
    if [ "$("$bin/kelvixctl" remote --timeout 5000 127.0.0.1 "${ports[k-1]}" 'Is Connected' 2>/dev/null)" = OK ]; then
      ready=1; break
    fi
    sleep 0.1
  done
  [ $ready = 1 ] || { echo "test-stand: instance $k not ready, see $logs/kelvix$k.log" >&2; exit 1; }
  echo "instance $k device ${hosts[k-1]}:50000 control ${controls[k-1]} remote ${ports[k-1]} pid ${kpids[k-1]}"
done
echo "logs $logs"

# The raw value of CH1 "Set Current" (0x20004) on a controller, through its control port.
device_current() {
  exec 3<>"/dev/tcp/127.0.0.1/$1"
  echo "get 131076 1" >&3
  local line
  read -r -t 5 line <&3 || line=
  exec 3>&-
  echo "$line"
}

# The value instance K stages: K thousandths of an ampere, distinct for every instance.
stage_value() {
  printf '0.%03d' "$1"
}

# Whether the control port's answer ("ok 0x3A83126F 0.001") holds the number $2: compared as
# numbers (the device prints its own shortest form), closer than half the step between instances.
holds_value() {
  case $1 in ok\ *) ;; *) return 1 ;; esac
  awk -v seen="${1##* }" -v want="$2" 'BEGIN { d = seen - want; exit !(d < 0.0004 && d > -0.0004) }'
}

if [ $check = 1 ]; then
  for k in $(seq 1 "$n"); do
    (
      value=$(stage_value "$k")
      out=$(printf '%s\n' "Set Parameter|Operation.CH1 Output Stage.Set Current|$value" 'Write Config' |
        "$bin/kelvixctl" remote 127.0.0.1 "${ports[k-1]}" -)
      [ "$(echo $out)" = "OK OK" ] || { echo "instance $k: unexpected replies: $out"; exit 1; }
      # The controller saves a written configuration to its flash, and "IsFlashReady" answers
      # "No" until it is done: wait for "Yes" as a test stand does before it resets a device.
      ready=
      for _ in $(seq 1 300); do
        ready=$("$bin/kelvixctl" remote --timeout 5000 127.0.0.1 "${ports[k-1]}" 'IsFlashReady') || true
        [ "$ready" = Yes ] && break
        sleep 0.1
      done
      [ "$ready" = Yes ] || { echo "instance $k: IsFlashReady still answers '$ready'"; exit 1; }
    ) >"$logs/check$k.log" 2>&1 &
  done
  failed=0
  for job in $(jobs -p); do
    case " ${pids[*]} " in *" $job "*) continue ;; esac
    wait "$job" || failed=1
  done
  for k in $(seq 1 "$n"); do
    value=$(stage_value "$k")
    seen=$(device_current "${controls[k-1]}")
    if holds_value "$seen" "$value"; then
      echo "check $k: device ${hosts[k-1]} holds $value ($seen)"
    else
      echo "check $k: device ${hosts[k-1]} should hold $value but reports: $seen" >&2; failed=1
    fi
  done
  [ $failed = 0 ] && echo "check passed: every staged value landed on its own device" || { cat "$logs"/check*.log >&2; echo "check failed" >&2; exit 1; }
fi

if [ ${#command[@]} -gt 0 ]; then
  KELVIX_REMOTE_PORTS="${ports[*]}" KELVIX_DEVICE_HOSTS="${hosts[*]}" KELVIX_PIDS="${kpids[*]}" "${command[@]}"
  exit $?
fi
[ $check = 1 ] && exit 0
echo "running; Ctrl-C stops the stand"
wait
