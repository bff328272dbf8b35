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
# Names the picture once the window has written it; the program itself runs in the
# foreground, so Ctrl+C reaches it.
script=$$
(
    for _ in $(seq 1 300); do
        if [ -s "$shot" ]; then
            echo "Screenshot of the window: $shot"
            if [ "${KELVANE_SCREENSHOT_EXIT:-}" != "1" ]; then
                echo "KELVANE keeps running on the virtual display; press Ctrl+C to end it."
            fi
            exit 0
        fi
        kill -0 "$script" 2>/dev/null || exit 0
        sleep 0.1
    done
    echo "start.sh: the window wrote no screenshot" >&2
) &
status=0
KELVANE_SCREENSHOT="$shot" xvfb-run -a -s "-screen 0 1280x1024x24" "$program" || status=$?
wait
exit "$status"
