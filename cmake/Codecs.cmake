# Debian strips JUCE's bundled codecs; link the system ones where the platform has
# them, and switch the formats off where it does not (the Windows cross build).
set(MARIVEL_CODEC_LIBRARIES)
set(MARIVEL_CODEC_DEFINITIONS)

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    pkg_check_modules(MARIVEL_CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisenc vorbisfile ogg)
    set(MARIVEL_CODEC_LIBRARIES PkgConfig::MARIVEL_CODECS)
else()
    set(MARIVEL_CODEC_DEFINITIONS JUCE_USE_FLAC=0 JUCE_USE_OGGVORBIS=0)
endif()
