#!/usr/bin/env bash
# Builds the Windows programs and their tests with mingw-w64 (CMake preset "windows", in
# build-windows/) and runs the tests under wine, in a wine prefix of their own that goes
# away afterwards. scripts/setup.sh test runs this after the Linux tests.
#
# The prefix lies in the build folder, so that its C: drive and wine's Recycle Bin (the
# tests point XDG_DATA_HOME into the build folder) are on one file system. One wineserver
# serves every test program (-p: it stays between them); ctest's timeout ends a test that
# hangs, and the wineserver is ended however the script ends.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

cmake --preset windows -G Ninja -DKELVANE_WERROR="${KELVANE_WERROR:-OFF}" >/dev/null
cmake --build build-windows -j "$(nproc)"

prefix=$(mktemp -d "$here/build-windows/wineprefix.XXXXXX")
export WINEPREFIX="$prefix" WINEDEBUG=-all
cleanup() {
    wineserver -k 2>/dev/null || true
    rm -rf "$prefix"
}
trap cleanup EXIT
wineserver -p
wineboot --init >/dev/null 2>&1
ctest --preset windows --timeout 300
