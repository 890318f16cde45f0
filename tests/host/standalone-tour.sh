#!/usr/bin/env bash
# A first start of the standalone program on a fresh data folder: the tour is offered, and
# Return alone takes it from the intro card through the ten steps to the outro card and
# closes it there, which writes "done" into tour.txt (Return never closes a step card). A
# press during an animation only completes it, so Return is pressed until the tour is over.
# Screenshots of the live tour go to <screenshot folder>.
# Usage: standalone-tour.sh <path to the QUIRN program> <screenshot folder>
set -euo pipefail
app="$1"
shots="$2"
[ -n "${DISPLAY:-}" ] || { echo "FAIL: no X display (run under tools/with-display.sh)"; exit 1; }

work="$(mktemp -d)"
export HOME="$work"
unset XDG_DATA_HOME MORVEL_PRESET_DIR
export MORVEL_TOUR=1
export MORVEL_UPDATE_URL="http://127.0.0.1:9/version.json" # a closed port: no network
state="$work/.local/share/Wexmoor/QUIRN/tour.txt"
mkdir -p "$shots"

"$app" >"$work/log" 2>&1 &
pid=$!
cleanup() {
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

window=""
for _ in $(seq 1 100); do
  window="$(xdotool search --pid "$pid" --name '^QUIRN$' 2>/dev/null | head -n 1 || true)"
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { cat "$work/log"; echo "FAIL: no QUIRN window appeared"; exit 1; }

shot() { /usr/bin/import -window "$window" "$shots/standalone-tour-$1.png"; }
alive() { kill -0 "$pid" 2>/dev/null || { cat "$work/log"; echo "FAIL: the program exited ($1)"; exit 1; }; }
press() {
  xdotool windowfocus "$window" 2>/dev/null || true
  xdotool key Return
}

sleep 3 # the offer comes 650 ms after the editor opens
shot intro
[ ! -e "$state" ] || { echo "FAIL: tour.txt exists before the tour ran"; exit 1; }

presses=0
while [ ! -e "$state" ] && [ "$presses" -lt 120 ]; do
  press
  presses=$((presses + 1))
  sleep 1.5
  alive "after $presses presses"
  [ "$presses" -eq 8 ] && shot middle
done
if [ ! -e "$state" ]; then
  shot unfinished
  cat "$work/log"
  echo "FAIL: the tour did not end after $presses presses of Return (see standalone-tour-unfinished.png)"
  exit 1
fi
[ "$(cat "$state")" = "done" ] || { echo "FAIL: tour.txt reads '$(cat "$state")', not done"; exit 1; }
echo "ok: Return took the tour from the offer to the outro in $presses presses, and it wrote done"

sleep 1
shot closed
alive "after the tour"
echo "ok: still running"
