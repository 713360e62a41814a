#!/usr/bin/env bash
# Cross-builds the Windows x64 VST3 (and the render tool as a Windows program) with
# MinGW-w64. Installs the cross toolchain and Wine from Debian first, and builds the
# static libpng/libjpeg that JUCE's image loaders need on Windows from Debian's own
# source packages, once, into a cache folder keyed by their versions.
#
#   MARIVEL_WINDOWS_BUILD_DIR  build folder (default build-windows)
#   MARIVEL_MINGW_DEPS         codec cache (default ~/.cache/marivel-mingw-deps)
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

build_dir=${MARIVEL_WINDOWS_BUILD_DIR:-build-windows}
deps_root=${MARIVEL_MINGW_DEPS:-$HOME/.cache/marivel-mingw-deps}
mingw=x86_64-w64-mingw32

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

# --- packages ----------------------------------------------------------------------
bash tools/setup-debian.sh

packages=(g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev wine64 dpkg-dev)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -ne 0 ]; then
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# --- static libpng / libjpeg for MinGW, cached ---------------------------------------
# The versions are the ones the Linux build links, so both builds decode alike.
source_version() { dpkg-query -W -f='${source:Version}' "$1"; }
png_version=$(source_version libpng16-16)
jpeg_version=$(source_version libjpeg62-turbo)
key="libpng1.6_${png_version}+libjpeg-turbo_${jpeg_version}"
key=${key//:/_}
prefix="$deps_root/$key"

if [ ! -f "$prefix/.complete" ]; then
    echo "Building the MinGW codec libraries into $prefix"
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT

    # A private APT configuration with deb-src lines on the machine's own mirrors:
    # /etc/apt stays as it is.
    uris=$(grep -h -o -E '(URIs:[[:space:]]*|^deb[[:space:]]+(\[[^]]*\][[:space:]]+)?)[a-z]+://[^[:space:]]+' \
        /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2>/dev/null \
        | grep -o -E '[a-z]+://[^[:space:]]+' | sed 's:/*$::' || true)
    main_uri=$(echo "$uris" | grep -E '/debian$' | head -n1)
    security_uri=$(echo "$uris" | grep -E '/debian-security$' | head -n1)
    main_uri=${main_uri:-http://deb.debian.org/debian}
    security_uri=${security_uri:-http://deb.debian.org/debian-security}
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")

    apt_dir="$work/apt"
    mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/parts"
    cat > "$apt_dir/sources.list" <<EOF
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $main_uri $codename main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $main_uri $codename-updates main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $security_uri $codename-security main
EOF
    cat > "$apt_dir/apt.conf" <<EOF
Dir::State "$apt_dir";
Dir::State::Lists "$apt_dir/lists";
Dir::State::status "/var/lib/dpkg/status";
Dir::Cache "$apt_dir/cache";
Dir::Etc::SourceList "$apt_dir/sources.list";
Dir::Etc::SourceParts "$apt_dir/parts";
APT::Sandbox::User "root";
EOF
    export APT_CONFIG="$apt_dir/apt.conf"
    apt-get update -q >/dev/null

    # A security revision may be missing from the source archive: fall back to the
    # other published versions, newest first.
    fetch_source() {
        local name=$1 wanted=$2 v
        for v in "$wanted" $(apt-cache showsrc "$name" | sed -n 's/^Version: //p' | sort -u -r -V); do
            rm -rf "$work/src/$name"
            if (cd "$work/src" && apt-get source -q "$name=$v" >/dev/null 2>&1); then
                mv "$work/src/$name-"*/ "$work/src/$name"
                echo "$name $v" >> "$work/versions"
                return 0
            fi
            echo "  $name $v: not available, trying another version"
        done
        echo "No source package for $name" >&2
        return 1
    }
    mkdir -p "$work/src"
    fetch_source libjpeg-turbo "$jpeg_version"
    fetch_source libpng1.6 "$png_version"
    unset APT_CONFIG

    rm -rf "$prefix"
    toolchain="$repo/cmake/mingw-w64-x86_64.cmake"
    cmake -S "$work/src/libjpeg-turbo" -B "$work/jpeg" -G Ninja -Wno-dev \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
        -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF >/dev/null
    cmake --build "$work/jpeg" --target install >/dev/null
    # JUCE reads the library's internals (JPEG_INTERNALS).
    cp "$work/src/libjpeg-turbo/jpegint.h" "$prefix/include/"

    cmake -S "$work/src/libpng1.6" -B "$work/png" -G Ninja -Wno-dev \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
        -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF \
        -DZLIB_INCLUDE_DIR=/usr/$mingw/include -DZLIB_LIBRARY=/usr/$mingw/lib/libz.a >/dev/null
    cmake --build "$work/png" --target install >/dev/null

    cp "$work/versions" "$prefix/versions.txt"
    touch "$prefix/.complete"
fi

# --- the cross build ---------------------------------------------------------------------
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" \
    -DJUCE_DIR=/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 \
    -DMARIVEL_MINGW_DEPS_PREFIX="$prefix" \
    -DMARIVEL_BUILD_TESTS=OFF -DMARIVEL_BUILD_BENCHMARKS=OFF
cmake --build "$build_dir" --parallel "${MARIVEL_JOBS:-$(nproc)}"
