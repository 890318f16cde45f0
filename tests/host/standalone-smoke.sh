#!/usr/bin/env bash
# Starts the standalone program on the current X display with no audio device and a fresh
# home, checks that its window appears, that it installed the factory bank shipped beside it
# into the new user's "Factory" folder, and that it is still running a few seconds later.
# Usage: standalone-smoke.sh <path to the QUIRN program>
set -euo pipefail
source "$(dirname "$0")/standalone-launch.sh"
app="$1"
[ -n "${DISPLAY:-}" ] || { echo "FAIL: no X display (run under tools/with-display.sh)"; exit 1; }

work="$(mktemp -d)"
export HOME="$work"
# A user with nothing but the program: default data folders, no shared bank installed.
unset XDG_DATA_HOME MORVEL_PRESET_DIR MORVEL_FACTORY_SHARED_DIR MORVEL_FACTORY_SHIPPED_DIR
export XDG_DATA_DIRS="$work/no-shared-data"
start_standalone "$app"
echo "ok: window $window"

shipped="$(dirname "$app")/Factory Presets"
installed="$HOME/.local/share/Wexmoor/QUIRN/Presets/Factory"
expected="$(ls "$shipped" | grep -c '\.quirnpreset$' || true)"
found="$(ls "$installed" 2>/dev/null | grep -c '\.quirnpreset$' || true)"
if [ "$expected" -lt 1 ] || [ "$found" != "$expected" ]; then
  echo "FAIL: $found of $expected factory presets in $installed"
  exit 1
fi
if [ "$(tr -d '\r' < "$installed/factory.stamp")" != "$(cat "$shipped/bank.stamp")" ]; then
  echo "FAIL: factory.stamp does not match the shipped bank.stamp"
  exit 1
fi
echo "ok: $found factory presets installed"

sleep 4
if ! kill -0 "$pid" 2>/dev/null; then
  cat "$work/log"
  echo "FAIL: the program exited"
  exit 1
fi
echo "ok: still running after 4 s"
