# The product's embedded resources: every file in plugin/resources, compiled as
# BinaryData::<file name, dots as underscores> (the pictures drawn by
# tools/artwork, the help texts and the tutorial).
file(GLOB marivel_resource_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/plugin/resources/*)
list(FILTER marivel_resource_files EXCLUDE REGEX "/\\.[^/]*$")

juce_add_binary_data(marivel_resources SOURCES ${marivel_resource_files})

# Linked into the plug-in module: nothing of it may be exported from there.
set_target_properties(marivel_resources PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)

# JUCE 7.0.5 regenerates the data only when the list of files changes; an edited
# picture must regenerate it too.
add_custom_command(
    OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_marivel_resources/JuceLibraryCode/BinaryData1.cpp
    APPEND
    DEPENDS ${marivel_resource_files})

target_link_libraries(MarivelMarivel PUBLIC marivel_resources)
