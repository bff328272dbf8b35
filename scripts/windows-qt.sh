#!/usr/bin/env bash
# Builds Qt 6 for Windows (mingw-w64) from Debian's own qt6-base source into a cache folder
# outside the checkout, then cross-builds kelvane.exe and kelvane-scan.exe against it and packs
# them with the DLLs they need into a .zip. Qt's SVG module is left out (the Debian pool this
# machine reaches does not serve qt6-svg's tarballs); the window then draws its icon from
# data/kelvane-256.png.
#
# The source comes from the archives this machine's apt reads (its sources.list and
# sources.list.d, as apt itself parses them), through apt's HTTP proxy if it has one; set
# DEBIAN_MIRROR to the URL of another Debian archive to take it from there instead.
#
#   scripts/windows-qt.sh        Qt (when not cached yet), then the programs and the .zip
#   scripts/windows-qt.sh qt     only Qt
#   scripts/windows-qt.sh app    only the programs and the .zip (Qt must be cached)
#
# The cache is ${KELVANE_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kelvane-windows}; a finished
# Qt is reused. The Qt build takes about 35 minutes on two idle cores; it runs at the lowest
# priority so that it takes only idle processor time. Set JOBS to change the parallel jobs (2).
set -euo pipefail

mode=${1:-all}
here=$(cd "$(dirname "$0")/.." && pwd)
cache=${KELVANE_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kelvane-windows}
jobs=${JOBS:-2}
qt_version=6.4.2
prefix=$cache/qt-$qt_version-mingw

# Debian's source package, pinned by the checksum of its .dsc (which lists the tarballs' own).
base_dsc=qt6-base_6.4.2+dfsg-10.dsc
base_dsc_sha256=1b4b5c8610a553d4211fa81e268b1a3b0a6339ae5444fdb7e60d7616da651970

mingw_triple=x86_64-w64-mingw32
# The window's Qt Test suites that are built for Windows (tests/ui/CMakeLists.txt).
ui_suites=(program_entry_test del_list_model_test status_bar_test)

log() { printf '== %s\n' "$*" >&2; }

# The archives to fetch sources from, one URL a line: DEBIAN_MIRROR, or every archive apt's
# sources name, in apt's order.
archives() {
    if [ -n "${DEBIAN_MIRROR:-}" ]; then
        echo "${DEBIAN_MIRROR%/}"
        return
    fi
    apt-get indextargets --format '$(REPO_URI)' | sed 's:/*$::' | awk 'NF && !seen[$0]++'
}

# apt's own proxy, for curl, unless the environment names one.
use_apt_proxy() {
    local apt_http_proxy='' apt_https_proxy=''
    eval "$(apt-config shell apt_http_proxy Acquire::http::Proxy apt_https_proxy Acquire::https::Proxy)"
    if [ -z "${http_proxy:-}" ] && [ -n "$apt_http_proxy" ] && [ "$apt_http_proxy" != DIRECT ]; then
        export http_proxy=$apt_http_proxy
    fi
    if [ -z "${https_proxy:-}" ] && [ -n "$apt_https_proxy" ] && [ "$apt_https_proxy" != DIRECT ]; then
        export https_proxy=$apt_https_proxy
    fi
}

# Fetches FILE from the folder PATH of the first archive that serves it into the current folder.
fetch_from_archives() {
    local path=$1 file=$2 archive
    while read -r archive; do
        if curl -fsS -o "$file.part" "$archive/$path/$file" 2>/dev/null; then
            mv "$file.part" "$file"
            return 0
        fi
    done < <(archives)
    rm -f "$file.part"
    echo "No archive of apt's sources (apt-get indextargets lists them) serves $path/$file;" \
        "set DEBIAN_MIRROR to a Debian archive that does" >&2
    return 1
}

# Fetches a .dsc and its files from the pool, checks every checksum and unpacks the source
# (with Debian's patches) into $cache/src/<name>. The .dsc is pinned by its checksum and names
# the checksums of the rest, so any archive that serves them serves the same source.
fetch_source() {
    local pkg=$1 dsc=$2 sum=$3 dir=$4
    local path=pool/main/${pkg:0:1}/$pkg
    use_apt_proxy
    mkdir -p "$cache/src"
    (
        cd "$cache/src"
        [ -f "$dsc" ] || fetch_from_archives "$path" "$dsc"
        echo "$sum  $dsc" | sha256sum -c --quiet -
        sed -n '/^Checksums-Sha256:/,/^[^ ]/{/^ /p}' "$dsc" | while read -r fsum _ fname; do
            if [ ! -f "$fname" ]; then
                log "fetching $fname"
                fetch_from_archives "$path" "$fname"
            fi
            echo "$fsum  $fname" | sha256sum -c --quiet -
        done
        if [ ! -d "$dir" ]; then
            # The .dsc's checksum is pinned above, so its signature need not be checked here.
            dpkg-source --no-check -x "$dsc" "$dir.part" >/dev/null
            mv "$dir.part" "$dir"
        fi
    )
}

write_toolchain() {
    mkdir -p "$cache"
    cat >"$cache/mingw-toolchain.cmake" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $mingw_triple-gcc-posix)
set(CMAKE_CXX_COMPILER $mingw_triple-g++-posix)
set(CMAKE_RC_COMPILER $mingw_triple-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$mingw_triple)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF
}

# Without OpenGL the Windows platform plugin still asks, in isSoftwareGl(), which OpenGL library
# is loaded; that question is only built where OpenGL is.
patch_windows_plugin() {
    local file=$1/src/plugins/platforms/windows/qwindowswindow.cpp
    grep -q '^#if QT_CONFIG(opengl) && QT_CONFIG(dynamicgl)$' "$file" ||
        sed -i '/^static inline bool isSoftwareGl()$/,/^}$/ s/^#if QT_CONFIG(dynamicgl)$/#if QT_CONFIG(opengl) \&\& QT_CONFIG(dynamicgl)/' "$file"
    grep -q '^#if QT_CONFIG(opengl) && QT_CONFIG(dynamicgl)$' "$file"
}

build_qtbase() {
    local src=$cache/src/qt6-base build=$cache/build/qtbase
    fetch_source qt6-base "$base_dsc" "$base_dsc_sha256" qt6-base
    patch_windows_plugin "$src"
    write_toolchain
    log "configuring qtbase for $mingw_triple"
    nice -n 19 cmake -S "$src" -B "$build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$cache/mingw-toolchain.cmake" \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DQT_HOST_PATH=/usr \
        -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DBUILD_SHARED_LIBS=ON \
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
        -DFEATURE_opengl=OFF -DFEATURE_dbus=OFF -DFEATURE_icu=OFF \
        -DFEATURE_tabletevent=OFF \
        -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_printsupport=OFF \
        -DFEATURE_concurrent=OFF \
        -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF \
        -DFEATURE_system_freetype=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
        >"$cache/qtbase-configure.log" 2>&1 ||
        { tail -40 "$cache/qtbase-configure.log"; exit 1; }
    log "building qtbase (log: $cache/qtbase-build.log)"
    nice -n 19 cmake --build "$build" -j "$jobs" -- -k 0 >"$cache/qtbase-build.log" 2>&1 ||
        { grep -B2 -A8 -m3 'error' "$cache/qtbase-build.log" || tail -40 "$cache/qtbase-build.log"; exit 1; }
    nice -n 19 cmake --install "$build" >"$cache/qtbase-install.log" 2>&1
}

build_qt() {
    if [ -f "$prefix/.complete" ]; then
        log "Qt for Windows is cached in $prefix"
        return
    fi
    local start=$SECONDS
    [ -f "$prefix/lib/cmake/Qt6Widgets/Qt6WidgetsConfig.cmake" ] || build_qtbase
    touch "$prefix/.complete"
    log "Qt for Windows built in $(((SECONDS - start) / 60)) min into $prefix"
}

# The programs, built against the cached Qt through Qt's own toolchain file, which loads the
# project's mingw one (cmake/mingw-w64.cmake). Unlike the preset `windows`, the programs use the
# C++ runtime as a DLL, the one Qt's libraries use.
build_app() {
    if [ ! -f "$prefix/.complete" ]; then
        echo "Qt for Windows is not built yet: $0 qt" >&2
        exit 1
    fi
    local build=${KELVANE_WINDOWS_BUILD:-$here/build-windows-qt}
    log "building kelvane.exe in $build"
    mkdir -p "$build"
    cmake -S "$here" -B "$build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/Qt6/qt.toolchain.cmake" \
        -DQT_CHAINLOAD_TOOLCHAIN_FILE="$here/cmake/mingw-w64.cmake" \
        -DQT_HOST_PATH=/usr \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_EXE_LINKER_FLAGS= \
        -DCMAKE_INSTALL_BINDIR=. \
        -DKELVANE_BUILD_UI=ON >"$build/configure-output.log" 2>&1 ||
        { tail -40 "$build/configure-output.log"; exit 1; }
    cmake --build "$build" -j "$jobs" --target kelvane kelvane-scan "${ui_suites[@]}"
    cmake --build "$build" --target windows_zip
    ls "$build"/kelvane-*-windows-x86_64.zip
}

case "$mode" in
    qt) build_qt ;;
    app | all)
        [ "$mode" = app ] || build_qt
        build_app
        ;;
    *)
        echo "usage: $0 [qt|app]" >&2
        exit 2
        ;;
esac
