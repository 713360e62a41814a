# The library's embedded fonts: the icon font of the icon buttons and the bold
# text font, taken from the installed Debian packages at build time (see
# tools/setup-debian.sh). A namespace of its own: the product's resources use
# BinaryData.
set(MARIVEL_ICON_FONT /usr/share/fonts/opentype/font-awesome/FontAwesome.otf
    CACHE FILEPATH "FontAwesome 4 in OpenType CFF form (fonts-font-awesome)")
set(MARIVEL_BOLD_FONT /usr/share/fonts/truetype/noto/NotoSans-Bold.ttf
    CACHE FILEPATH "Noto Sans Bold (fonts-noto-core)")

juce_add_binary_data(varo_library_data
    NAMESPACE VaroBinaryData
    HEADER_NAME VaroBinaryData.h
    SOURCES ${MARIVEL_ICON_FONT} ${MARIVEL_BOLD_FONT})

# JUCE's rule depends only on the list of names; a changed font must
# regenerate the data too.
add_custom_command(
    OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_varo_library_data/JuceLibraryCode/BinaryData1.cpp
    APPEND
    DEPENDS ${MARIVEL_ICON_FONT} ${MARIVEL_BOLD_FONT})

# Linked into a module: no exported symbols, position-independent.
set_target_properties(varo_library_data PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)

target_link_libraries(MarivelMarivel PRIVATE varo_library_data)
