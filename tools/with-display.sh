#!/usr/bin/env bash
# Runs a command on a private Xvfb display with a window manager, then tears both down.
set -euo pipefail

# Xvfb picks a free display itself and writes its number to a pipe: tests that each start a
# display of their own at the same moment never share one.
fifo="$(mktemp -u)"
mkfifo "$fifo"
# -noreset: a server that resets when its last client leaves refuses the next one meanwhile.
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
xvfb_pid=$!
cleanup() {
  [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup EXIT
read -r -t 30 number <"$fifo" || true
rm -f "$fifo"
[ -n "${number:-}" ] || { echo "Xvfb did not start" >&2; exit 1; }
display=":$number"

export DISPLAY="$display"
for _ in $(seq 1 100); do
  xdpyinfo >/dev/null 2>&1 && break
  sleep 0.05
done
# matchbox fills the screen with every application window; QUIRN_WM=evilwm gives windows the
# size they ask for, as a desktop does.
if [ "${QUIRN_WM:-matchbox}" = evilwm ]; then
  evilwm >/dev/null 2>&1 &
  wm_pid=$!
  sleep 0.5 # evilwm announces itself nowhere
else
  matchbox-window-manager -use_titlebar no >/dev/null 2>&1 &
  wm_pid=$!
  # A window made before the window manager runs fails with BadAtom: wait until it announces itself.
  # A loaded machine (many tests each starting a display) may take seconds.
  announced=""
  for _ in $(seq 1 600); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && { announced=yes; break; }
    sleep 0.05
  done
  [ -n "$announced" ] || { echo "the window manager did not start" >&2; exit 1; }
fi

"$@"
