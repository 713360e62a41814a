/*
 * Guards the generated artwork against drifting from the pictures kept in plugin/resources. One
 * test paints the whole set twice, requires identical encoded bytes from both runs, then compares
 * the decoded pixels with the committed files. The other checks the two failure paths: a missing
 * font throws, while an unusable output folder is reported through a returned string.
 */
#include "tools/artwork/ArtworkSet.h"

#include <gtest/gtest.h>

namespace
{
juce::File committedResources()
{
    return juce::File (MARIVEL_SOURCE_DIR).getChildFile ("plugin/resources");
}

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight() || a.getFormat() != b.getFormat())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB())
                return false;
    return true;
}
} // namespace

// Paints every picture twice (about 15 s in a release build).
TEST (ArtworkGenerator, IsDeterministicAndMatchesTheCommittedPictures)
{
    const ArtworkFont font (juce::File (ArtworkFont::defaultPath));
    const ArtworkSet set (font);

    const auto first = set.paintAll();
    const auto second = set.paintAll();
    ASSERT_EQ (first.size(), (size_t) ArtworkSet::names().size());
    ASSERT_EQ (second.size(), first.size());

    for (size_t i = 0; i < first.size(); ++i)
    {
        SCOPED_TRACE (first[i].name);
        ASSERT_EQ (first[i].name, second[i].name);
        const auto bytes = ArtworkSet::encode (first[i].image);
        EXPECT_TRUE (bytes == ArtworkSet::encode (second[i].image));

        // Pixels, not bytes: the PNG encoder's output may change with zlib.
        const auto committed = juce::ImageFileFormat::loadFrom (committedResources().getChildFile (first[i].name));
        ASSERT_TRUE (committed.isValid()) << committedResources().getFullPathName();
        // The fresh picture is decoded from its encoded bytes, not compared as painted, so both
        // sides come through the same loader; samePixels also rejects images whose pixel formats
        // differ.
        const auto generated = juce::ImageFileFormat::loadFrom (bytes.getData(), bytes.getSize());
        EXPECT_TRUE (samePixels (generated, committed)) << "run tools/artwork to refresh plugin/resources";
    }
}

TEST (ArtworkGenerator, RefusesAMissingFontAndAnUnwritableFolder)
{
    EXPECT_THROW (ArtworkFont (juce::File ("/nonexistent/NoSuchFont.ttf")), std::runtime_error);

    const ArtworkFont font (juce::File (ArtworkFont::defaultPath));
    const auto file = juce::File::createTempFile ("not-a-folder");
    ASSERT_TRUE (file.replaceWithText ("x"));
    // A regular file stands where the folder should be; writeAll must return a message and leave
    // the file's content as it was.
    EXPECT_TRUE (ArtworkSet (font).writeAll (file).isNotEmpty());
    EXPECT_EQ (file.loadFileAsString(), "x");
    file.deleteFile();
}
