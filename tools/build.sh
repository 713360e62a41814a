#!/usr/bin/env bash
# Builds the plug-in (installing what it needs first), installs the VST3 to ~/.vst3
# and renders a short demo through the installed copy.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup-debian.sh

build_dir=${MARIVEL_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build_dir" --parallel "${MARIVEL_JOBS:-$(nproc)}"

# Installed on every run, not only when the build relinked it, so ~/.vst3 always
# holds what was just built; the old copy is replaced only once the new one is
# complete.
bundle="$build_dir/MarivelMarivel_artefacts/Release/VST3/Marivel Marivel.vst3"
installed="$HOME/.vst3/Marivel Marivel.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$installed.new"
cp -a "$bundle" "$installed.new"
rm -rf "$installed"
mv "$installed.new" "$installed"
echo "installed $installed"

# A struck chord into a long shimmer tail, through the plug-in as a host loads it.
"$build_dir/tools/marivel_render" \
    --plugin "$HOME/.vst3/Marivel Marivel.vst3" \
    --signal chord --seconds 2 --tail 8 \
    --set DECAY=85 --set SHIMAMT=40 --set SHIMP=12 --set MIX=60 \
    --output "$build_dir/demo.wav"

# The Windows x64 VST3 as well, when asked: MARIVEL_WINDOWS=1 bash tools/build.sh
if [ "${MARIVEL_WINDOWS:-0}" = "1" ]; then
    MARIVEL_BUILD_DIR="$build_dir" bash tools/windows-build.sh
fi
