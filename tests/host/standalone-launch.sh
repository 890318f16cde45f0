# Sourced by the standalone checks. start_standalone <program> starts the program with its
# output in "$work/log" (work: a folder the check made), stops it and removes "$work" when the
# check exits, and sets pid and window (its X window); the check fails when no window appears
# within 10 s or the program exits first.
start_standalone() {
  "$1" >"$work/log" 2>&1 &
  pid=$!
  trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
  window=""
  for _ in $(seq 1 100); do
    window="$(xdotool search --pid "$pid" --name '^QUIRN$' 2>/dev/null | head -n 1 || true)"
    [ -n "$window" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$window" ]; then
    cat "$work/log"
    echo "FAIL: no QUIRN window appeared"
    exit 1
  fi
}

# home_with_null_audio_and_tour_taken: HOME becomes "$work", with ALSA's null device as the
# default output (so the program's audio thread runs without a sound card) and the tour state
# of a user who has taken the tour (no offer covers the editor).
home_with_null_audio_and_tour_taken() {
  export HOME="$work"
  printf 'pcm.!default { type null }\n' >"$HOME/.asoundrc"
  mkdir -p "$HOME/.local/share/Wexmoor/QUIRN"
  echo done >"$HOME/.local/share/Wexmoor/QUIRN/tour.txt"
}

# find_editor_origin: sets ex, ey to the screen position of the editor's top left; it fills the
# bottom 1000 x 614 of the window inside its one-pixel frame. click_design x y [settle]: a
# click at design units x y, then settle seconds (1.2 when not given) for the page to follow.
find_editor_origin() {
  read -r wx wy ww wh <<<"$(xwininfo -id "$window" | awk '/Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 }
                                                         /^  Width:/ { w = $2 } /^  Height:/ { h = $2 } END { print x, y, w, h }')"
  ex=$((wx + (ww - 1000) / 2))
  ey=$((wy + wh - 614 - (ww - 1000) / 2))
}
click_design() {
  xdotool mousemove $((ex + $1)) $((ey + $2))
  sleep 0.3
  xdotool click 1
  sleep "${3:-1.2}"
}
