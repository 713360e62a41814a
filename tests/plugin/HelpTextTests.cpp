/*
 * Parses the embedded help XML and checks the attributes of its single `Parameters` element, where
 * each attribute name is a control and each value its help text. The first test walks the
 * attributes alongside `expectedEntries`, comparing the exact text or, where the table holds null,
 * only the form of the sentence. The second looks for key words in those same null entries. Both
 * parse the file afresh, so they do not depend on each other.
 */
#include "BinaryData.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

namespace
{
// One attribute of the help file. The space that ends each text is part of the data and is
// compared too.
struct HelpEntry
{
    const char* identifier;
    const char* text; // nullptr: our own sentence, checked for form only
};

// In file order.
const HelpEntry expectedEntries[] = {
    { "INPUT", "sets the input volume of the plug-in, before the delay lines, in decibels. " },
    { "OUTPUT", "sets the output volume of the plug-in in decibels. " },
    { "MIX", "sets the mix control for the delay section. " },
    { "FEED", "enables or disables the input signal feeding the reverberation processing, useful to play with the textures without having to care about the input signal influence. " },
    { "ENGINE", "sets up different engines with specific frequency and delay repartition, with blue and purple being warmer, and green and purple being less constrained. " },
    { "LC", "sets the cutoff frequency of several low-cut filters in the FX algorithm. " },
    { "HC", "sets the cutoff frequency of several high-cut filters in the FX algorithm. " },
    { "SHIMAMT", "sets the amount of volume for the Shimmer FX in the reverberation algorithm, useful to create self oscillated textures. " },
    { "SHIMDLY", "sets the delay time of the BBD delay section in the Shimmer signal path, which influences the high frequency content as well, and brings some pitch down/up change effects. " },
    { "SHIMP", nullptr },
    { "DECAY", "sets the decay or length of the reverb tail. A high value brings the FX into the self-oscillated / textures generator territory. " },
    { "TONE", "sets a tone for the FX processing, either dark with negative values or with a lot of high frequency content on the other side. " },
    { "EXCIT", "generates an amount of signal to feed the reverb / texture generator algorithm, either noisy on the right side or drone-like on the left side. " },
    { "CHAOS", "this knob does a lot of more or less random things inside the algorithm, adding more lushiness, modulation, diffusion, filtering, freezing the processing, and other interesting stuff. " },
    { "BYPASS", nullptr },
    { "SETTINGS", "Provides additional functions and information related to the plug-in. " },
    { "PRESETS", "Displays a popup menu with a list of presets, and saving functionalities. " },
    { "TUTORIAL", nullptr },
};

std::unique_ptr<juce::XmlElement> parseHelp()
{
    // Gives null when the XML is malformed, so callers assert on the result before using it.
    return juce::parseXML (juce::String::fromUTF8 (BinaryData::MarivelMarivelHelp_xml, BinaryData::MarivelMarivelHelp_xmlSize));
}
} // namespace

TEST (HelpText, HoldsEveryTextInFileOrderAndNothingElse)
{
    const auto root = parseHelp();
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getTagName(), "MarivelMarivelHelp");
    ASSERT_EQ (root->getNumChildElements(), 1);

    const auto* parameters = root->getChildByName ("Parameters");
    ASSERT_NE (parameters, nullptr);
    EXPECT_EQ (parameters->getNumChildElements(), 0);
    // Fatal, because the loop below uses the attribute index on the table: one attribute more than
    // its 18 rows would read past the end.
    ASSERT_EQ (parameters->getNumAttributes(), (int) std::size (expectedEntries));

    for (int i = 0; i < parameters->getNumAttributes(); ++i)
    {
        const auto& expected = expectedEntries[i];
        SCOPED_TRACE (expected.identifier);
        // Compared by position, so two swapped attributes fail even when both texts are right.
        EXPECT_EQ (parameters->getAttributeName (i), expected.identifier);

        const auto text = parameters->getAttributeValue (i);

        if (expected.text != nullptr)
        {
            EXPECT_EQ (text, expected.text);
        }
        else
        {
            // One sentence of ours, in the form of the others.
            EXPECT_TRUE (text.endsWith (". "));
            // The first full stop followed by a space must be the last two characters: in a text
            // of 50 characters it is found at 48. An earlier one would mean a second sentence.
            EXPECT_EQ (text.indexOf (". "), text.length() - 2);
            EXPECT_GT (text.length(), 40);
        }
    }

    // Controls that must have no help text. Giving one of them a text also breaks the attribute
    // count above.
    for (auto* silent : { "DRONEF", "DRONES", "ZOOM", "RESET" })
        EXPECT_FALSE (parameters->hasAttribute (silent)) << silent;
}

TEST (HelpText, OurSentencesSayWhatTheirControlsDo)
{
    const auto root = parseHelp();
    ASSERT_NE (root, nullptr);
    const auto* parameters = root->getChildByName ("Parameters");
    ASSERT_NE (parameters, nullptr);

    // The form check would accept any long enough sentence, so these look for the word that
    // matters in each. Matching is case-sensitive, and a missing attribute reads as an empty
    // string, which fails the check.
    EXPECT_TRUE (parameters->getStringAttribute ("SHIMP").contains ("semitones"));
    EXPECT_TRUE (parameters->getStringAttribute ("BYPASS").startsWith ("bypasses"));
    EXPECT_TRUE (parameters->getStringAttribute ("BYPASS").contains ("Marivel Marivel"));
    EXPECT_TRUE (parameters->getStringAttribute ("TUTORIAL").contains ("tutorial"));
}
