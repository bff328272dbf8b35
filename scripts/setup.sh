#!/usr/bin/env bash
# Installs what KELVANE needs on Debian/Ubuntu, builds it, then starts it or runs the tests.
#
#   scripts/setup.sh run       install, build, start KELVANE
#   scripts/setup.sh test      install, build, run every test through ctest, then build the
#                              Windows programs and run their tests under wine
#                              (scripts/windows-test.sh)
#   scripts/setup.sh package   install, build, make the Debian package build/kelvane_*.deb
#   scripts/setup.sh asan      install, build with the address and undefined-behaviour
#                              sanitizers in build-asan/, run every test there
#   scripts/setup.sh format    install, check every C++ file against .clang-format
#
# Each mode installs only what it needs: `run` what builds and starts the window (the virtual
# X server only without a display), `package` what builds the package, `format` clang-format,
# `test` and `asan` everything the tests use, the Windows tool chain and wine included.
#
# Set KELVANE_WERROR=ON to build with warnings as errors (CI does).
set -euo pipefail

mode=${1:-run}
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

# What each mode installs. Building the two programs needs the compiler, CMake, Qt and GLib;
# the window needs, to start, the Japanese font and Qt's Japanese texts, and a virtual X
# server only where there is no display. The package needs dpkg's tools. The tests need the
# rest: GoogleTest, the tools that the install, package (lintian), trash and volume tests
# call, the benchmarks' tools, clang-format, and mingw-w64 with wine for the Windows programs
# and their tests.
build=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev qt6-svg-dev
    libglib2.0-dev
)
window=(qt6-translations-l10n fonts-noto-cjk)
virtual_display=(xvfb xauth)
package=(dpkg-dev file)
test=(
    "${build[@]}" "${window[@]}" "${virtual_display[@]}" "${package[@]}"
    libgtest-dev libgmock-dev
    x11-apps imagemagick
    time libglib2.0-bin
    desktop-file-utils appstream groff-base lintian
    trash-cli e2fsprogs btrfs-progs mount util-linux
    fd-find
    clang-format
    g++-mingw-w64-x86-64-posix wine wine64 googletest
)
case "$mode" in
    run)
        packages=("${build[@]}" "${window[@]}")
        if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
            packages+=("${virtual_display[@]}")
        fi
        ;;
    package) packages=("${build[@]}" "${package[@]}") ;;
    test | asan) packages=("${test[@]}") ;;
    format) packages=(clang-format) ;;
    *)
        echo "usage: scripts/setup.sh run|test|package|asan|format" >&2
        exit 2
        ;;
esac

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
missing=()
for p in "${packages[@]}"; do
    installed "$p" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

case "$mode" in
    format)
        # Every tracked C++ file, formatted as .clang-format says; prints each difference.
        git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
        echo "Formatting: every C++ file matches .clang-format"
        exit 0
        ;;
    asan)
        cmake --preset asan -G Ninja -DKELVANE_WERROR="${KELVANE_WERROR:-OFF}" >/dev/null
        cmake --build build-asan -j "$(nproc)"
        exec ctest --preset asan -j "$(nproc)"
        ;;
esac
# The tests need GoogleTest, which `run` and `package` do not install: they leave the tests
# out of build/ unless it is there (so that a build/ made for the tests keeps them).
tests=ON
[ "$mode" = test ] || installed libgtest-dev || tests=OFF
cmake --preset release -G Ninja -DKELVANE_WERROR="${KELVANE_WERROR:-OFF}" -DKELVANE_BUILD_TESTS=$tests >/dev/null
# Starting the program needs only the two programs, the package also their manual pages and
# the changelog;
# the tests build everything.
case "$mode" in
    run) cmake --build build -j "$(nproc)" --target kelvane kelvane-scan ;;
    package) cmake --build build -j "$(nproc)" --target kelvane kelvane-scan kelvane_man kelvane_changelog ;;
    *) cmake --build build -j "$(nproc)" ;;
esac

case "$mode" in
    test)
        (cd build && ctest --output-on-failure -j "$(nproc)")
        exec "$here/scripts/windows-test.sh"
        ;;
    run)
        exec "$here/scripts/start.sh"
        ;;
    package)
        cd build
        cpack -G DEB
        deb=$(ls -t kelvane_*.deb | head -n 1)
        echo "Install it with: sudo apt-get install $PWD/$deb"
        ;;
esac
