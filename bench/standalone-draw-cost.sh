#!/usr/bin/env bash
# The standalone program's drawing cost from outside: starts the built program in a real window
# (a user who has taken the tour, ALSA's null device as its output, so its audio thread runs),
# waits past the start-up fit, and reads the main thread's CPU time from /proc over a span of
# wall time. Pages are opened by clicking them as a user would.
# Usage: QUIRN_WM=evilwm tools/with-display.sh bench/standalone-draw-cost.sh <QUIRN program> [seconds]
set -euo pipefail
source "$(dirname "$0")/../tests/host/standalone-launch.sh"
app="$1"
seconds="${2:-10}"
[ -n "${DISPLAY:-}" ] || { echo "no X display (run under QUIRN_WM=evilwm tools/with-display.sh)"; exit 1; }

work="$(mktemp -d)"
home_with_null_audio_and_tour_taken
printf '\n%s\n' "$(date +%s)" >"$HOME/.local/share/Wexmoor/QUIRN/update.txt"
start_standalone "$app"
sleep 3

find_editor_origin
click() { # at design units x y, then the pointer out of the way
  click_design "$1" "$2" 1
  xdotool mousemove $((ex + 990)) $((ey + 600))
  sleep 1
}

ticks="$(getconf CLK_TCK)"
main_cpu() { awk '{ print $14 + $15 }' "/proc/$pid/task/$pid/stat"; }
measure() { # label
  local c0 c1 t0 t1
  c0="$(main_cpu)"; t0="$(date +%s.%N)"
  sleep "$seconds"
  c1="$(main_cpu)"; t1="$(date +%s.%N)"
  awk -v l="$1" -v c="$((c1 - c0))" -v hz="$ticks" -v t0="$t0" -v t1="$t1" \
    'BEGIN { printf "%-28s %6.1f %% of a core (main thread)\n", l, 100 * c / hz / (t1 - t0) }'
}

measure "main screen, idle"
click 814 265 # the FX strip: the effect-chain page
measure "effect-chain page"
