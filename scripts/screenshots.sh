#!/usr/bin/env bash
# Pictures of every tab and inner tab of the window, connected to the simulated controller and
# logged in, for looking the layout over. Starts kelvix-sim and kelvix on a virtual display
# (xvfb-run), types the access code into the login field, walks the tab rows with the arrow
# keys (after the login the keyboard focus rests on the tab row) and saves one PNG per page.
# Then the states a value can be in: "New" values staged from an INI file (pending ones in blue,
# one outside the device's limits in light red), the link lost (device values
# greyed), a write requested meanwhile ("Write pending…"), and the write once the link is back.
#
#   bash scripts/screenshots.sh [OUTDIR]        (default: build/screenshots)
#   KELVIX_SHOTS_SCREEN=800x600 bash scripts/screenshots.sh OUTDIR   (screen size, default 1280x1024)
#
# On a screen smaller than the window, the window opens as large as the screen allows, the
# controls at its foot stay at its lower edge (a narrow window gives the lower buttons a line of
# their own), and the pages scroll.
#
# Needs a build (build/bin, or BIN_DIR) and the packages of scripts/setup.sh (xvfb, xdotool,
# imagemagick). As root the programs run in a network namespace of their own, so the
# simulator's port 50000 cannot clash with another one on this machine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${BIN_DIR:-$root/build/bin}
out=$(realpath -m "${1:-$root/build/screenshots}")
code=${KELVIX_ACCESS_CODE:-tupsa}

if [ "${KELVIX_SHOTS_INNER:-}" != 1 ]; then
  for tool in xvfb-run xdotool import; do
    command -v "$tool" >/dev/null || { echo "screenshots: $tool is missing (bash scripts/setup.sh)" >&2; exit 2; }
  done
  [ -x "$bin/kelvix" ] && [ -x "$bin/kelvix-sim" ] || { echo "screenshots: build first ($bin)" >&2; exit 2; }
  mkdir -p "$out"
  export KELVIX_SHOTS_INNER=1 BIN_DIR="$bin"
  screen=${KELVIX_SHOTS_SCREEN:-1280x1024}
  [[ $screen =~ ^[0-9]+x[0-9]+$ ]] || { echo "screenshots: KELVIX_SHOTS_SCREEN is WIDTHxHEIGHT" >&2; exit 2; }
  run=(xvfb-run -a -s "-screen 0 ${screen}x24" bash "$0" "$out")
  if [ "$(id -u)" -eq 0 ] && unshare -n true 2>/dev/null; then
    exec unshare -n bash -c 'ip link set lo up && exec "$@"' - "${run[@]}"
  fi
  exec "${run[@]}"
fi

# ---- inside the virtual display ------------------------------------------------------------------
export QT_QPA_PLATFORM=xcb
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

"$bin/kelvix-sim" --tcp 50000 --control 50001 >/dev/null &
pids+=($!)
sleep 0.5
"$bin/kelvix" /IP 127.0.0.1 /RimoTCP_Interface 50002 /RimoTCP_Bind 127.0.0.1 >/dev/null 2>&1 &
pids+=($!)

win=$(xdotool search --sync --onlyvisible --name '^Kelvix' | head -1)
sleep 3  # connected and the first values read

n=0
shot() {  # shot NAME: the window as it is now
  sleep 0.8
  n=$((n + 1))
  import -window "$win" "$(printf '%s/%02d-%s.png' "$out" "$n" "$1")"
}
click() { xdotool mousemove --window "$win" "$1" "$2" click 1; sleep 0.3; }
keys() { xdotool key --delay 120 "$@"; }

# Client coordinates (measured from the pictures at the default font): the login field, the
# first page tab, and the centres of the inner tabs of "Advanced" and of "GPIO". The page row
# is walked with the arrow keys; the inner rows are clicked (their tab bars take no focus).
# The login field stands at the window's foot: 22 pixels above the lower edge of a window of
# the designed size (924 x 718), one line (34 pixels) higher in a narrower window.
eval "$(xdotool getwindowgeometry --shell "$win")"
login_y=$((HEIGHT - 22))
[ "$WIDTH" -lt 924 ] && login_y=$((login_y - 34))
login=(270 "$login_y")
top_tab=(24 10)
inner_y=29
expert_x=(74 209 316 394 453 492 521 547)
gpio_y=48
gpio_x=(40 115)

click "${login[@]}"
xdotool type --delay 80 "$code"
keys Return
sleep 1.5

pages=(Monitor Chart FastChart Operation TemperatureControl ObjectTemperature SinkTemperature AutoTuning
  Maintenance Advanced ZO Control Debug)
for k in "${!pages[@]}"; do
  [ "$k" -gt 0 ] && keys Right
  shot "${pages[$k]}"
done

# The "Advanced" inner pages: back to the first page, right to "Advanced", then its own row.
click "${top_tab[@]}"
for _ in $(seq 9); do keys Right; done
inner=(TemperatureMeasurement TemperatureConversion AdsSelfCheck LookupTable Display GPIO Fan Misc)
for k in "${!inner[@]}"; do
  click "${expert_x[$k]}" "$inner_y"
  if [ "${inner[$k]}" = GPIO ]; then
    click "${gpio_x[0]}" "$gpio_y"
    shot Advanced-GPIO-General
    click "${gpio_x[1]}" "$gpio_y"
    shot Advanced-GPIO-Detail
  else
    shot "Advanced-${inner[$k]}"
  fi
done

# ---- the states of the values -------------------------------------------------------------------
sim_control() {  # sim_control COMMAND: one line to the simulator's control port
  exec 3<>/dev/tcp/127.0.0.1/50001
  printf '%s\n' "$1" >&3
  read -r -t 5 _ <&3 || true
  exec 3>&-
}
remote() { timeout 60 "$bin/kelvixctl" remote 127.0.0.1 50002 "$1" >/dev/null || true; }

# Staged from a file: two values that change the device (blue) and one outside the device's
# limits (light red, with the reason as tool tip; written as the nearer limit).
ini=$(mktemp --suffix=.ini)
printf '[SRV_PAR]\nlabel_PAR_TEMP1_REGUL_NOM=30\nlabel_PAR_TEMP1_REGUL_KP=12\nlabel_PAR_TEMP2_REGUL_NOM=1000\n' >"$ini"
remote "Import Config|$ini"
# The page tabs are clicked from here on: the keyboard focus no longer rests on their row. In a
# window narrower than designed the row scrolls; its left arrow (right end of the row) brings it
# back to the start, where the tabs stand as measured.
page_tab() {  # page_tab X: the tab at X of the row scrolled to its start
  if [ "$WIDTH" -lt 924 ]; then
    for _ in $(seq 12); do xdotool mousemove --window "$win" $((WIDTH - 29)) 10 click 1; done
    sleep 0.3
  fi
  click "$1" 10
}
control_tab=255
advanced_tab=678
page_tab "$control_tab"  # "Temperature Control"
shot State-Pending-And-Clamped

# The link lost: every device value greyed, the staged values kept.
sim_control "silent on"
sleep 6
shot State-Stale-TemperatureControl
# A write requested while the link is down waits, and the button says so.
remote "Write Config"
sleep 1
shot State-Stale-WritePending
page_tab "${top_tab[0]}"  # "Monitor": the live values, the strip below and the power greyed
shot State-Stale-Monitor

# The link back: the write runs, and the status line names the value written as the limit.
sim_control "silent off"
sleep 8
page_tab "$control_tab"
shot State-Written
rm -f "$ini"

# Back to the "Advanced" page for its "Display" inner page.
page_tab "$advanced_tab"
# The help window of the "Display" page, opened by its link (lower left of the page's group).
click "${expert_x[4]}" "$inner_y"
help_link=(${KELVIX_HELP_LINK:-80 600})
click "${help_link[@]}"
sleep 1
if help=$(xdotool search --onlyvisible --name '^Display Format String Instructions$' | head -1) && [ -n "$help" ]; then
  import -window "$help" "$out/$(printf '%02d' $((n + 1)))-DisplayFormatStringInstructions.png"
fi
echo "screenshots: $(ls "$out" | wc -l) pictures in $out"
