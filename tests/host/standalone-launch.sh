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
