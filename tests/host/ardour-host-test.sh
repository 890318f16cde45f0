#!/usr/bin/env bash
# Loads the built QUIRN.vst3 into Ardour's headless tools: the VST3 scanner, then a Lua
# session on the dummy backend (ardour-session.lua). Usage: ardour-host-test.sh <QUIRN.vst3>
set -euo pipefail
bundle="$1"
here="$(cd "$(dirname "$0")" && pwd)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
mkdir -p "$HOME/.vst3"
cp -r "$bundle" "$HOME/.vst3/"
# Ardour takes files younger than a second for a stale cache entry and skips them.
find "$HOME/.vst3" -exec touch -d '1 minute ago' {} +

scan="$(LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -v "$HOME/.vst3/QUIRN.vst3" 2>&1)" || true
if ! grep -q 'name="QUIRN" vendor="Wexmoor" category="Fx" version="1.2.0"' <<<"$scan" \
   || ! grep -q 'n_inputs="2" n_outputs="2"' <<<"$scan"; then
  echo "$scan"
  echo "FAIL: the scanner did not describe QUIRN as a stereo Fx by Wexmoor, version 1.2.0"
  exit 1
fi
echo "ok: scanned"

export QUIRN_ARDOUR_SESSION="$work/session"
log="$(timeout 120 ardour7-lua "$here/ardour-session.lua" 2>&1)" || true
grep -E '^(ok|FAIL|input|boosted|bypassed)' <<<"$log" || true
if ! grep -q '^QUIRN ARDOUR CHECKS PASSED$' <<<"$log"; then
  echo "$log"
  exit 1
fi
