#!/usr/bin/env bash
# Starts the standalone program with ALSA's null device as its output (no sound card here), so
# its audio thread runs; opens the LFO page from the effect-chain page, links LFO 1 to GRAIN
# SIZE through the page's choosers and checks that its plot appears and moves.
# Usage: standalone-lfo.sh <path to the QUIRN program>
set -euo pipefail
source "$(dirname "$0")/standalone-launch.sh"
app="$1"
[ -n "${DISPLAY:-}" ] || { echo "FAIL: no X display (run under QUIRN_WM=evilwm tools/with-display.sh)"; exit 1; }

work="$(mktemp -d)"
home_with_null_audio_and_tour_taken
start_standalone "$app"
sleep 2.5 # past the editor's start-up fit

find_editor_origin
click() { click_design "$1" "$2"; } # the page may be slow to follow on a loaded machine
# LFO 1's plot, in design units: artwork (1017, 480, 471 x 140).
plot() { /usr/bin/import -window root -crop "150x45+$((ex + 340))+$((ey + 160))" +repage "$work/$1.png"; }
# The share of the plot's pixels in GRAIN's red.
red() { /usr/bin/convert "$work/$1.png" -fx '(r > 0.6 && g < 0.45) ? 1 : 0' -format '%[fx:mean]' info:; }

click 814 265 # the FX strip of the main screen: the effect-chain page
click 412 341 # its LFO button: the LFO page
plot before
click 415 195 # LFO 1's CLICK TO ASSIGN
click 370 174 # GRAIN
click 461 174 # SIZE
xdotool mousemove $((ex + 990)) $((ey + 600))
sleep 0.5
plot linked

awk -v b="$(red before)" -v a="$(red linked)" 'BEGIN { exit !(b < 0.002 && a > 0.02) }' \
  || { echo "FAIL: no plot in GRAIN's red after linking (before $(red before), after $(red linked))"; exit 1; }
echo "ok: LFO 1 linked to GRAIN SIZE from its page"

moved=""
for attempt in $(seq 1 20); do
  sleep 0.25
  plot later
  if [ "$(/usr/bin/compare -metric AE "$work/linked.png" "$work/later.png" null: 2>&1 || true)" != "0" ]; then
    moved=yes
    break
  fi
done
[ -n "$moved" ] || { echo "FAIL: the plot stands still while the audio runs"; exit 1; }
echo "ok: the plot moves"

kill -0 "$pid" 2>/dev/null || { cat "$work/log"; echo "FAIL: the program exited"; exit 1; }
