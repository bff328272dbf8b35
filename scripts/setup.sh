#!/usr/bin/env bash
# Installs what KELVANE needs on Debian/Ubuntu, builds it, then starts it or runs the tests.
#
#   scripts/setup.sh run    install, build, start KELVANE
#   scripts/setup.sh test   install, build, run every test through ctest
#
# Set KELVANE_WERROR=ON to build with warnings as errors (CI does).
set -euo pipefail

mode=${1:-run}
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev
    libglib2.0-dev libglib2.0-bin
    libgtest-dev libgmock-dev
    fonts-noto-cjk
    xvfb xauth x11-apps imagemagick
    time
    trash-cli e2fsprogs mount util-linux
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

cmake --preset release -G Ninja -DKELVANE_WERROR="${KELVANE_WERROR:-OFF}" >/dev/null
# Starting the program needs only the two programs; the tests build everything.
if [ "$mode" = run ]; then
    cmake --build build -j "$(nproc)" --target kelvane kelvane-scan
else
    cmake --build build -j "$(nproc)"
fi

case "$mode" in
    test)
        cd build
        exec ctest --output-on-failure -j "$(nproc)"
        ;;
    run)
        exec "$here/scripts/start.sh"
        ;;
    *)
        echo "usage: scripts/setup.sh run|test" >&2
        exit 2
        ;;
esac
