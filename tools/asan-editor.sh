#!/usr/bin/env bash
# Builds the tests and the VST3 with AddressSanitizer and with JUCE's
# assertions compiled in and logged, in a build folder of their own (the
# product ships without either), and runs the editor-facing tests there. The
# test main fails any test during which JUCE logs an assertion, whether in the
# test's own code or inside the loaded plug-in.
# - the library's editor and widget tests, among them its test editor opened
#   and closed 20 times while another thread automates parameters and
#   processes blocks, closed with notifications, message boxes and menus
#   still pending;
# - the product editor's tests (window, panels, looks, meters, controllers,
#   picture resampler);
# - the product editor through the built VST3: shown, opened at a stored
#   size, opened and closed 20 times while audio runs, each time closed with a
#   menu open.
# Any use after free, leak or JUCE assertion fails the run. No DSP soaks here.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${MARIVEL_ASAN_BUILD_DIR:-build-asan-editor}
flags="-fsanitize=address -fno-omit-frame-pointer -DJUCE_LOG_ASSERTIONS=1"

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address" \
    -DMARIVEL_BUILD_BENCHMARKS=OFF
cmake --build "$build_dir" --target varo_tests plugin_tests host_tests --parallel "${MARIVEL_JOBS:-$(nproc)}"

mkdir -p "$build_dir/home"

# The system's font and X libraries keep caches for the life of the process.
export LSAN_OPTIONS="suppressions=$PWD/tools/asan-editor.supp print_suppressions=0 ${LSAN_OPTIONS:-}"
export ASAN_OPTIONS="halt_on_error=1 detect_leaks=1 ${ASAN_OPTIONS:-}"

run() {
    HOME="$PWD/$build_dir/home" MARIVEL_VST3="$PWD/$build_dir/MarivelMarivel_artefacts/RelWithDebInfo/VST3/Marivel Marivel.vst3" \
        xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
}

run "$build_dir/tests/varo_tests" --gtest_filter='JuceAssertionReporter.*:EditorLifetime.*:SuperAudioProcessorEditor.*:SuperAudioComponent.*:PresetMenu.*:InteractiveHelp.*:CustomBubbleMessageComponent.*:LabelWithAutoScrolling.*:LibraryLabel.*:SwitchNComponent.*:SuperPluginLayoutComponent.*:CustomLookAndFeel.*:StripSliderLookAndFeel.*:StripButtonLookAndFeel.*:JustifiedText.*:GuiSnapshots.*:MasterAnimator.*:VolumeMeter*'

run "$build_dir/tests/plugin_tests" --gtest_filter='EditorFixture.*:AboutComponent.*:TutorialComponent.*:Stillhaven*:MarivelMarivelVolumeMeter.*:GameController*:LinuxJoystickBackend.*:ImageResizer.*'

run "$build_dir/tests/host_tests" --gtest_filter='HostEditor*'
