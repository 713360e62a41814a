# The Windows x64 cross build (MinGW-w64, see cmake/mingw-w64-x86_64.cmake).
# JUCE always compiles its PNG and JPEG loaders on Windows and Debian's JUCE uses
# the system codecs, so link the static ones built for MinGW by
# tools/windows-build.sh.
set(MARIVEL_MINGW_DEPS_PREFIX "" CACHE PATH "Prefix of the static MinGW libpng/libjpeg")
if(NOT EXISTS "${MARIVEL_MINGW_DEPS_PREFIX}/lib/libpng16.a" OR NOT EXISTS "${MARIVEL_MINGW_DEPS_PREFIX}/lib/libjpeg.a")
    message(FATAL_ERROR "MARIVEL_MINGW_DEPS_PREFIX must hold the static MinGW libpng16 and libjpeg (tools/windows-build.sh builds them)")
endif()

# The static zlib, not its import library: the module needs no DLL beside it.
set(MARIVEL_MINGW_ZLIB /usr/x86_64-w64-mingw32/lib/libz.a)

target_include_directories(MarivelMarivel PRIVATE ${MARIVEL_MINGW_DEPS_PREFIX}/include)
target_link_libraries(MarivelMarivel PUBLIC
    ${MARIVEL_MINGW_DEPS_PREFIX}/lib/libpng16.a
    ${MARIVEL_MINGW_DEPS_PREFIX}/lib/libjpeg.a
    ${MARIVEL_MINGW_ZLIB})

set_source_files_properties(${JUCE_MODULES_DIR}/juce_graphics/juce_graphics.cpp PROPERTIES
    COMPILE_OPTIONS "-include;${CMAKE_CURRENT_LIST_DIR}/mingw/JpegBoolean.h")
