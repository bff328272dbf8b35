#!/usr/bin/env bash
# Runs the Windows build (scripts/windows-qt.sh) under wine: kelvane.exe from its .zip with a
# screenshot of its window, and the window's Qt Test suites.
#
#   scripts/windows.sh            both
#   scripts/windows.sh shot [PNG] unpack the .zip, start kelvane.exe, write its screenshot
#                                 (default build-windows-qt/kelvane-windows.png; the window's own
#                                 picture is written beside it as *-grab.png)
#   scripts/windows.sh test       the Qt Test suites, on Qt's offscreen platform
#
# Without a display the programs run on Xvfb. wine keeps its own prefix in the cache folder
# (${KELVANE_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kelvane-windows}/wine).
set -euo pipefail

mode=${1:-all}
here=$(cd "$(dirname "$0")/.." && pwd)
cache=${KELVANE_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kelvane-windows}
build=${KELVANE_WINDOWS_BUILD:-$here/build-windows-qt}
qt_prefix=$cache/qt-6.4.2-mingw
suites=(program_entry_test del_list_model_test status_bar_test)

export WINEPREFIX=${WINEPREFIX:-$cache/wine}
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko set-up dialogs: nothing here needs them.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)

log() { printf '== %s\n' "$*" >&2; }

xvfb_pid=
finish() {
    wineserver -k 2>/dev/null || true
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
}
trap finish EXIT

start_display() {
    [ -z "${DISPLAY:-}" ] || return 0
    local n
    for n in $(seq 90 99); do
        [ -e "/tmp/.X$n-lock" ] || break
    done
    Xvfb ":$n" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=:$n
    for _ in $(seq 50); do
        xdpyinfo >/dev/null 2>&1 && return 0
        sleep 0.2
    done
    echo "Xvfb did not start on $DISPLAY" >&2
    exit 1
}

# A Windows path for a folder here: wine's Z: drive is the root of this file system.
winpath() { printf 'Z:%s' "${1//\//\\}"; }

start_wine() {
    mkdir -p "$WINEPREFIX"
    wineserver -p
    "$wine" wineboot -i >/dev/null 2>&1 || true
}

shot() {
    local out=${1:-$build/kelvane-windows.png}
    local zip
    zip=$(ls "$build"/kelvane-*-windows-x86_64.zip 2>/dev/null | head -n 1)
    [ -n "$zip" ] || { echo "no .zip in $build: run scripts/windows-qt.sh first" >&2; exit 1; }
    local run
    run=$(mktemp -d)
    (cd "$run" && cmake -E tar xf "$zip")
    local dir
    dir=$(ls -d "$run"/kelvane-*/)
    log "starting $(basename "$zip") under wine on $DISPLAY"
    local grab=${out%.png}-grab.png
    rm -f "$out" "$grab"
    # Only the unpacked folder's own files: a DLL missing from the .zip makes the start fail.
    (cd "$dir" && WINEPATH= KELVANE_SCREENSHOT="$grab" KELVANE_SCREENSHOT_EXIT=0 \
        "$wine" ./kelvane.exe >"$run/kelvane.log" 2>&1) &
    local program=$!
    local found=
    for _ in $(seq 240); do
        if [ -s "$grab" ]; then
            found=1
            break
        fi
        kill -0 "$program" 2>/dev/null || break
        sleep 0.5
    done
    if [ -z "$found" ]; then
        cat "$run/kelvane.log" >&2
        echo "kelvane.exe showed no window" >&2
        exit 1
    fi
    sleep 1
    import -window root "$out"
    wineserver -k 2>/dev/null || true
    wait "$program" 2>/dev/null || true
    log "screenshot of the screen: $out"
    log "the window's own picture: $grab"
    rm -rf "$run"
}

# QTest writes nothing to a pipe under wine, so each suite writes its report to a file.
run_tests() {
    local dlls
    dlls="$(winpath "$qt_prefix/bin");$(winpath "$(dirname "$(x86_64-w64-mingw32-g++-posix \
        -print-file-name=libstdc++-6.dll)")");$(winpath /usr/x86_64-w64-mingw32/lib)"
    local reports=$build/wine-test-reports failed=0 ran=0 name
    rm -rf "$reports"
    mkdir -p "$reports"
    for name in "${suites[@]}"; do
        local exe=$build/tests/$name.exe
        [ -f "$exe" ] || { log "$name: not built for Windows"; continue; }
        ran=$((ran + 1))
        local report=$reports/$name.txt
        local status=0
        (cd "$build/tests" && WINEPATH="$dlls" timeout 600 "$wine" "$exe" -platform offscreen \
            -o "$(winpath "$report"),txt" >/dev/null 2>&1) || status=$?
        if [ "$status" -eq 0 ]; then
            printf '%-22s %s\n' "$name" "$(grep -h '^Totals:' "$report" 2>/dev/null || echo passed)"
        else
            failed=$((failed + 1))
            printf '%-22s FAILED (exit %s)\n' "$name" "$status"
            [ -f "$report" ] && grep -E '^(FAIL!|XPASS|   Loc:|Totals:)' "$report" | sed 's/^/    /'
        fi
    done
    log "$ran suites ran under wine, $failed failed; reports in $reports"
    [ "$failed" -eq 0 ]
}

case "$mode" in
    shot | test | all) ;;
    *)
        echo "usage: $0 [shot [PNG]|test]" >&2
        exit 2
        ;;
esac
start_wine
case "$mode" in
    shot)
        start_display
        shot "${2:-}"
        ;;
    test) run_tests ;;
    all)
        start_display
        shot
        run_tests
        ;;
esac
