#!/usr/bin/env bash
# Tests the Windows x64 VST3 built by tools/windows-build.sh: checks the module's
# exports and imports, then runs the render tool's Windows build under Wine and
# compares what it reports and renders with the Linux build of the same sources.
#
#   MARIVEL_WINDOWS_BUILD_DIR  Windows build folder (default build-windows)
#   MARIVEL_BUILD_DIR          Linux build folder (default build); the Linux render
#                              tool and VST3 are built there when missing
#   MARIVEL_WINE_TOLERANCE_DB  allowed difference re the Linux render (default -60)
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

windows_dir=$(realpath -m "${MARIVEL_WINDOWS_BUILD_DIR:-build-windows}")
linux_dir=$(realpath -m "${MARIVEL_BUILD_DIR:-build}")
tolerance_db=${MARIVEL_WINE_TOLERANCE_DB:--60}
floor_db=-120
mingw=x86_64-w64-mingw32
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver

bundle_name="Marivel Marivel.vst3"
dll="$windows_dir/MarivelMarivel_artefacts/Release/VST3/$bundle_name/Contents/x86_64-win/$bundle_name"
windows_render="$windows_dir/tools/marivel_render.exe"
linux_bundle="$linux_dir/MarivelMarivel_artefacts/Release/VST3/$bundle_name"
linux_render="$linux_dir/tools/marivel_render"

work="$windows_dir/wine-test"
rm -rf "$work"
mkdir -p "$work/home"

passed=0
failed=0
check() {
    local name=$1
    shift
    if "$@" > "$work/last.log" 2>&1; then
        passed=$((passed + 1))
        echo "PASS $name"
    else
        failed=$((failed + 1))
        echo "FAIL $name"
    fi
    sed 's/^/    /' "$work/last.log"
}

for f in "$dll" "$windows_render"; do
    [ -f "$f" ] || { echo "missing $f: run tools/windows-build.sh first" >&2; exit 1; }
done

# The Linux side of the comparison, from the same sources.
build_linux() {
    if [ -f "$linux_dir/CMakeCache.txt" ]; then
        local source
        source=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$linux_dir/CMakeCache.txt")
        if [ "$(realpath "$source")" != "$repo" ]; then
            echo "$linux_dir was configured from $source, not from $repo: the comparison needs the same sources"
            return 1
        fi
    else
        cmake -S . -B "$linux_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release
    fi
    cmake --build "$linux_dir" --target marivel_render MarivelMarivel_VST3
}
build_linux > "$work/linux-build.log" 2>&1 || { cat "$work/linux-build.log"; exit 1; }

c++ -std=c++17 -O2 -Wall -Wextra -o "$work/compare_renders" tools/windows/CompareRenders.cpp

# --- the module as Windows sees it ----------------------------------------------------
imported_dlls() {
    "$mingw-objdump" -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p'
}

check_exports() {
    local exports status=0
    exports=$("$mingw-objdump" -p "$dll" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
        sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*//p')
    echo "exports: $(echo $exports)"
    for symbol in GetPluginFactory InitDll ExitDll; do
        grep -qx "$symbol" <<< "$exports" || { echo "missing export $symbol"; status=1; }
    done
    # The linker exports every symbol once none is marked for export: that would
    # show here as thousands of names.
    local others
    others=$(grep -v -x -E 'GetPluginFactory|InitDll|ExitDll' <<< "$exports" | grep -c . || true)
    [ "$others" -eq 0 ] || { echo "$others further exports"; status=1; }
    return $status
}
check "module exports GetPluginFactory, InitDll, ExitDll and nothing else" check_exports

export WINEPREFIX="$windows_dir/wine-prefix" WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
trap '"$wineserver" -k 2>/dev/null || true' EXIT
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    "$wine" wineboot -i >/dev/null 2>&1
fi
system32="$WINEPREFIX/drive_c/windows/system32"

# Statically linked: everything either file imports is a Windows system DLL.
check_imports() {
    local file dllname status=0
    for file in "$dll" "$windows_render"; do
        echo "$(basename "$file"): $(imported_dlls "$file" | tr '\n' ' ')"
        for dllname in $(imported_dlls "$file"); do
            if [ -z "$(find "$system32" -maxdepth 1 -iname "$dllname" -print -quit)" ]; then
                echo "  $dllname is not a Windows system DLL"
                status=1
            fi
        done
    done
    return $status
}
check "module and render tool import only Windows system DLLs" check_imports

# --- the render tool under Wine against the Linux build ---------------------------------
to_windows() { echo "Z:${1//\//\\}"; }

run_linux() { HOME="$work/home" "$linux_render" --plugin "$linux_bundle" "$@"; }
run_windows() { "$wine" "$windows_render" --plugin "$(to_windows "$dll")" "$@"; }

# The parameter list (identifier, name, value text, unit) must read the same from
# both builds, whatever the processor defines.
check_parameters() {
    run_linux --list | tr -d '\r' > "$work/parameters-linux.txt" || { echo "the Linux build cannot list"; return 1; }
    run_windows --list | tr -d '\r' > "$work/parameters-windows.txt" || { echo "the Windows build cannot list"; return 1; }
    echo "$(wc -l < "$work/parameters-linux.txt") parameters on Linux, $(wc -l < "$work/parameters-windows.txt") on Windows"
    [ -s "$work/parameters-linux.txt" ] || { echo "the Linux build reports no parameters"; return 1; }
    diff -u "$work/parameters-linux.txt" "$work/parameters-windows.txt"
}
check "parameters as the Linux build reports them" check_parameters

# A fixed test signal at 48 kHz (the render tool's chord, struck twice, then 4 s of
# tail), mono and stereo: the layouts must be accepted and the renders agree with
# Linux's. The libraries' maths functions differ by a few ulps between the two
# platforms; in the shimmer loop at high feedback that difference grows by about
# 1 dB/s, hence short renders.
check_render() {
    local name=$1 channels=$2
    shift 2
    local linux_wav="$work/linux-$name.wav" windows_wav="$work/windows-$name.wav"
    local args=(--signal chord --seconds 2 --tail 4 --rate 48000 --block 512 --channels "$channels")
    local setting
    for setting in "$@"; do args+=(--set "$setting"); done
    echo "settings: ${*:-initial}"
    run_linux "${args[@]}" --output "$linux_wav" | tr -d '\r' > "$work/render-linux-$name.txt" ||
        { echo "the Linux build failed"; cat "$work/render-linux-$name.txt"; return 1; }
    run_windows "${args[@]}" --output "$(to_windows "$windows_wav")" | tr -d '\r' > "$work/render-windows-$name.txt" ||
        { echo "the Windows build failed"; cat "$work/render-windows-$name.txt"; return 1; }
    grep '^channel' "$work/render-windows-$name.txt" | sed 's/^/windows /'
    "$work/compare_renders" "$linux_wav" "$windows_wav" "$tolerance_db" "$floor_db"
}
check "mono render at 48 kHz agrees with Linux (${tolerance_db} dB)" check_render mono 1
check "stereo render at 48 kHz agrees with Linux (${tolerance_db} dB)" check_render stereo 2

# The shimmer loop near self-oscillation, once the processor has those parameters.
shimmer=(DECAY=90 SHIMAMT=80 SHIMP=12)
if cut -f1 "$work/parameters-linux.txt" 2>/dev/null | grep -qx SHIMAMT; then
    check "stereo shimmer render at 48 kHz agrees with Linux (${tolerance_db} dB)" check_render shimmer 2 "${shimmer[@]}"
else
    echo "SKIP shimmer render: the processor has no SHIMAMT parameter"
fi

# The editor opens in a window and closes again (Wine draws on an X display of its own).
# The session must start on that display: in one begun by the console runs above,
# DXGI has no factory to give, and JUCE 7.0.5 uses the missing factory anyway.
check_editor() {
    "$wineserver" -k 2>/dev/null || true
    "$wineserver" -w 2>/dev/null || true
    xvfb-run -a -s "-screen 0 1280x1024x24" "$wine" "$windows_render" --plugin "$(to_windows "$dll")" --editor 1500 |
        tr -d '\r' > "$work/editor.txt" || { cat "$work/editor.txt"; return 1; }
    cat "$work/editor.txt"
    grep -qx 'editor 1000 x 590' "$work/editor.txt" && grep -qx 'editor closed' "$work/editor.txt"
}
check "the editor opens at 1000 x 590 and closes under Wine" check_editor

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
