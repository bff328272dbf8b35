#!/usr/bin/env bash
# Starts the KELVANE window (build/kelvane).
#
# On a machine without a display ($DISPLAY and $WAYLAND_DISPLAY unset) the window is started
# on a virtual X server (Xvfb) and a picture of it is written to a file, named on stdout
# (KELVANE_SCREENSHOT chooses the file; build/kelvane-screenshot.png by default). The program
# then keeps running there until Ctrl+C, or ends once the picture is written when
# KELVANE_SCREENSHOT_EXIT=1.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
program="$here/build/kelvane"
if [ ! -x "$program" ]; then
    echo "start.sh: $program is not built; run scripts/setup.sh run" >&2
    exit 1
fi

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "$program"
fi

shot=${KELVANE_SCREENSHOT:-$here/build/kelvane-screenshot.png}
case "$shot" in /*) ;; *) shot="$PWD/$shot" ;; esac
rm -f "$shot"
echo "No display found: starting KELVANE on a virtual X server (Xvfb)."
KELVANE_SCREENSHOT="$shot" xvfb-run -a -s "-screen 0 1280x1024x24" "$program" &
pid=$!
for _ in $(seq 1 300); do
    [ -s "$shot" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if [ -s "$shot" ]; then
    echo "Screenshot of the window: $shot"
else
    echo "start.sh: the window wrote no screenshot" >&2
fi
if [ "${KELVANE_SCREENSHOT_EXIT:-}" != "1" ] && kill -0 "$pid" 2>/dev/null; then
    echo "KELVANE keeps running on the virtual display; press Ctrl+C to end it."
fi
wait "$pid"
