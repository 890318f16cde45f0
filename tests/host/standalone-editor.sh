#!/usr/bin/env bash
# Starts the standalone program under a window manager that gives windows the size they ask
# for, checks that the editor opens at 1000 x 614, then drags its resize grip smaller and
# larger and checks that the window follows with the editor's proportion kept.
# Usage: standalone-editor.sh <path to the QUIRN program>
set -euo pipefail
source "$(dirname "$0")/standalone-launch.sh"
app="$1"
[ -n "${DISPLAY:-}" ] || { echo "FAIL: no X display (run under QUIRN_WM=evilwm tools/with-display.sh)"; exit 1; }

work="$(mktemp -d)"
export HOME="$work"
start_standalone "$app"

# The editor's width and its height plus the title and message bars: the window less its
# one-pixel frame on each side.
size() { xwininfo -id "$window" | awk '/^  Width:/ { w = $2 - 2 } /^  Height:/ { h = $2 - 2 } END { print w, h }'; }
origin() { xwininfo -id "$window" | awk '/Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 } END { print x, y }'; }

# The size the window settles at: two equal readings a moment apart (a loaded machine may be
# slow to map the window, to run the editor's start-up fit or to follow a drag), within 20 s.
settled_size() {
  local last="" now
  for _ in $(seq 1 100); do
    now="$(size)"
    [ "$now" = "$last" ] && { echo "$now"; return; }
    last="$now"
    sleep 0.2
  done
  echo "$now"
}

sleep 0.5 # the start-up fit runs on the editor's third and twentieth timer ticks
read -r width height <<<"$(settled_size)"
for _ in $(seq 1 50); do
  [ "$width" -eq 1000 ] && break
  sleep 0.2
  read -r width height <<<"$(settled_size)"
done
[ "$width" -eq 1000 ] || { echo "FAIL: the editor is $width wide, not 1000"; exit 1; }
bars=$((height - 614))
echo "ok: opens at 1000 x 614 (inside a frame of ${width} x ${height})"

drag() { # by dx dy from the grip
  read -r x y <<<"$(origin)"
  read -r w h <<<"$(size)"
  local gx=$((x + w - 4)) gy=$((y + h - 4))
  xdotool mousemove "$gx" "$gy"
  sleep 0.2
  xdotool mousedown 1
  for step in 1 2 3 4 5; do
    xdotool mousemove $((gx + $1 * step / 5)) $((gy + $2 * step / 5))
    sleep 0.1
  done
  xdotool mouseup 1
  sleep 0.3
  settled_size >/dev/null
}

check_proportion() {
  read -r w h <<<"$(settled_size)"
  local expected=$(( (w * 614 + 500) / 1000 ))
  local editor=$((h - bars))
  if [ $((editor - expected)) -gt 2 ] || [ $((expected - editor)) -gt 2 ]; then
    echo "FAIL: after the drag the editor is $w x $editor, not in proportion ($expected)"; exit 1
  fi
  echo "ok: $1 to $w x $editor"
}

drag -200 -200
read -r smaller _ <<<"$(settled_size)"
[ "$smaller" -lt 900 ] || { echo "FAIL: dragging the grip inwards left the window $smaller wide"; exit 1; }
check_proportion "smaller"

drag 150 150
read -r larger _ <<<"$(settled_size)"
[ "$larger" -gt "$smaller" ] || { echo "FAIL: dragging the grip outwards left the window $larger wide"; exit 1; }
check_proportion "larger again"

kill -0 "$pid" 2>/dev/null || { cat "$work/log"; echo "FAIL: the program exited"; exit 1; }
echo "ok: still running"
