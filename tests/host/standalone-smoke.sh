#!/usr/bin/env bash
# Starts the standalone program on the current X display with no audio device, checks that
# its window appears and that it is still running a few seconds later.
# Usage: standalone-smoke.sh <path to the QUIRN program>
set -euo pipefail
app="$1"
[ -n "${DISPLAY:-}" ] || { echo "FAIL: no X display (run under tools/with-display.sh)"; exit 1; }

work="$(mktemp -d)"
export HOME="$work"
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
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$window" ]; then
  cat "$work/log"
  echo "FAIL: no QUIRN window appeared"
  exit 1
fi
echo "ok: window $window"

sleep 4
if ! kill -0 "$pid" 2>/dev/null; then
  cat "$work/log"
  echo "FAIL: the program exited"
  exit 1
fi
echo "ok: still running after 4 s"
