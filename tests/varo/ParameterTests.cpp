/*
 * Pins down how the parameter classes translate between the normalised 0 to 1 value, the real
 * value and text, and how the SI prefix functions read and write numbers. The make functions build
 * the parameters shared by several tests, with the default and the initial value set apart in all
 * but the gain. Tests store a value with setValue and read it back as a number or display text,
 * while getText and getValueForText convert their argument. CallCounter records how often a
 * parameter ran its callback. Its callbacks point back to it, so it has to be declared before the
 * parameters that use it.
 */
#include <gtest/gtest.h>

#include "varo/processors/CustomAudioParameterBool.h"
#include "varo/processors/CustomAudioParameterChoice.h"
#include "varo/processors/CustomAudioParameterDoubleLog.h"
#include "varo/processors/CustomAudioParameterFloat.h"
#include "varo/processors/CustomAudioParameterInt.h"
#include "varo/processors/SIPrefix.h"

#include <cmath>
#include <limits>
#include <memory>

using namespace juce::varo;
using juce::AudioProcessor;

namespace
{
constexpr auto vst3 = AudioProcessor::wrapperType_VST3;
constexpr auto aax = AudioProcessor::wrapperType_AAX;
constexpr auto floatNaN = std::numeric_limits<float>::quiet_NaN();
constexpr auto floatInf = std::numeric_limits<float>::infinity();

struct CallCounter
{
    int calls = 0;
    // The lambda captures this, so the counter must neither move nor be destroyed while a
    // parameter holds the callback. Copies of the callback all raise the same count.
    std::function<void()> callback()
    {
        return [this]
        { ++calls; };
    }
};

// The range of 120 dB around 0 makes the numbers easy to follow: 0 dB is 0.5 and 30 dB is 90 / 120
// = 0.75. The lowest value shows as "OFF" instead of a number.
std::unique_ptr<CustomAudioParameterFloat> makeGain (std::function<void()> callback = {}, int wrapper = vst3)
{
    auto p = std::make_unique<CustomAudioParameterFloat> ("GAIN", "Gain", "GAIN", -60.0f, 60.0f, 0.0f, 0.0f, std::move (callback), "dB", wrapper);
    p->setTextForMinimum ("OFF");
    return p;
}

// Default 50 and initial 100, in that order of arguments. It has no text for its minimum, which
// the parsing test needs.
std::unique_ptr<CustomAudioParameterFloat> makeMix (int wrapper = vst3)
{
    return std::make_unique<CustomAudioParameterFloat> ("MIX", "Mix", "MIX", 0.0f, 100.0f, 50.0f, 100.0f, nullptr, "%", wrapper);
}

// Spans two decades, so the normalised value is log10 (v / 10) / 2: the default of 100 Hz lies at
// 0.5, the initial 200 Hz at about 0.65.
std::unique_ptr<CustomAudioParameterDoubleLog> makeFrequency (std::function<void()> callback = {})
{
    return std::make_unique<CustomAudioParameterDoubleLog> ("FREQ", "Frequency", 10.0, 1000.0, 100.0, 200.0, std::move (callback), "Hz", vst3);
}

// The two numbers are indices: the default is 2, "Blue", and the initial choice is 1, "Green".
std::unique_ptr<CustomAudioParameterChoice> makeColour (std::function<void()> callback = {}, int wrapper = vst3)
{
    return std::make_unique<CustomAudioParameterChoice> ("COLOUR", "Colour", "COLOUR", juce::StringArray { "Yellow", "Green", "Blue", "Purple" }, 2, 1, std::move (callback), wrapper);
}

std::unique_ptr<CustomAudioParameterBool> makeEnable (std::function<void()> callback = {}, int wrapper = vst3)
{
    // Default off, initial on: the two must stay apart.
    return std::make_unique<CustomAudioParameterBool> ("ENABLE", "Enable", false, true, std::move (callback), "OFF", "ON", wrapper);
}

// setValue takes a normalised value, so the real one goes through the range first: -12.5 dB
// becomes 47.5 / 120.
void setReal (CustomAudioParameterFloat& p, float v)
{
    p.setValue (p.getRange().convertTo0to1 (v));
}
} // namespace

//==============================================================================
TEST (CustomAudioParameterFloat, MapsRealValuesLinearly)
{
    struct Case
    {
        float minimum, maximum, normalised, real;
    };

    const Case cases[] = {
        { -60.0f, 60.0f, 0.0f, -60.0f },
        { -60.0f, 60.0f, 0.5f, 0.0f },
        { -60.0f, 60.0f, 0.75f, 30.0f },
        { 0.0f, 100.0f, 0.25f, 25.0f },
        { 200.0f, 3000.0f, 1600.0f / 2800.0f, 1800.0f },
        // Out of range is clamped to the ends.
        { 0.0f, 100.0f, 1.5f, 100.0f },
        { 0.0f, 100.0f, -0.5f, 0.0f },
    };

    for (const auto& c : cases)
    {
        CustomAudioParameterFloat p ("P", "P", "P", c.minimum, c.maximum, c.minimum, c.minimum, nullptr, "", vst3);
        p.setValue (c.normalised);
        // The tolerance grows with the maximum because float spacing does: 0.0001 for 100 and
        // 0.003 for 3000.
        EXPECT_NEAR (p.get(), c.real, 1.0e-6f * std::abs (c.maximum)) << c.minimum << ".." << c.maximum << " at " << c.normalised;
        // The clamped value is the one stored, so 1.5 reads back as 1.
        EXPECT_NEAR (p.getValue(), juce::jlimit (0.0f, 1.0f, c.normalised), 1.0e-6f);
    }
}

TEST (CustomAudioParameterFloat, TextForValue)
{
    struct Case
    {
        float normalised;
        // Longer texts are cut to this length, so "30.0" with 2 becomes "30". With 0 the text
        // isn't cut, as "12.5" shows.
        int maximumLength;
        const char* expected;
    };

    const Case cases[] = {
        { 0.0f, 100, "OFF" },
        { 0.5f, 100, "0.0" },
        { 0.75f, 100, "30.0" },
        { 0.75f, 2, "30" },
        { (60.0f + 12.5f) / 120.0f, 0, "12.5" },
        { 1.0f, 100, "60.0" },
        // Only exactly 0 shows the minimum text; below 0 is clamped to the number.
        { -1.0f, 100, "-60.0" },
        { 2.0f, 100, "60.0" },
    };

    // The value is never set here: getText describes the value passed in, not the stored one.
    const auto gain = makeGain();

    for (const auto& c : cases)
        EXPECT_EQ (gain->getText (c.normalised, c.maximumLength), c.expected) << c.normalised;
}

TEST (CustomAudioParameterFloat, ValueForText)
{
    struct Case
    {
        const char* text;
        float expected;
    };

    // Numbers may carry a unit and are clamped to the range before they are normalised. The
    // minimum text matches in any case and with blanks around it. Text without a number reads as
    // 0, which for this range is 60 / 120 = 0.5 and not the minimum.
    const Case cases[] = {
        { "30", 0.75f },
        { "30 dB", 0.75f },
        { "12.5dB", 72.5f / 120.0f },
        { "OFF", 0.0f },
        { " off ", 0.0f },
        { "Off", 0.0f },
        { "-100", 0.0f },
        { "1000", 1.0f },
        { "abc", 0.5f },
        // Non-finite text keeps the current value (set to 0.25 below).
        { "nan", 0.25f },
        { "inf", 0.25f },
        { "-inf", 0.25f },
    };

    const auto gain = makeGain();
    gain->setValue (0.25f);

    for (const auto& c : cases)
        EXPECT_NEAR (gain->getValueForText (c.text), c.expected, 1.0e-6f) << c.text;

    // Without a minimum text "OFF" is no number.
    const auto mix = makeMix();
    // So "OFF" reads as 0, the bottom of this range. The second check starts from 0.6 to show that
    // the current value isn't returned, as it would be for "nan".
    EXPECT_EQ (mix->getValueForText ("OFF"), 0.0f);
    mix->setValue (0.6f);
    EXPECT_NEAR (mix->getValueForText ("off"), 0.0f, 1.0e-6f);
}

TEST (CustomAudioParameterFloat, DisplayText)
{
    struct Case
    {
        float real;
        bool fullText;
        const char* expected;
    };

    // Full text has one decimal, compact text none: 12.5 shows as 12 and -0.4 as 0 without a minus
    // sign. The minimum text replaces the number and the unit in both forms.
    const Case cases[] = {
        { 12.5f, true, "12.5 dB" },
        { 12.5f, false, "12 dB" },
        { -0.4f, true, "-0.4 dB" },
        { -0.4f, false, "0 dB" },
        { -12.5f, false, "-12 dB" },
        { -60.0f, true, "OFF" },
        { -60.0f, false, "OFF" },
    };

    const auto gain = makeGain();

    for (const auto& c : cases)
    {
        setReal (*gain, c.real);
        EXPECT_EQ (gain->getDisplayText (c.fullText), c.expected) << c.real << (c.fullText ? " full" : " compact");
    }
}

TEST (CustomAudioParameterFloat, SIPrefixText)
{
    CustomAudioParameterFloat p ("F", "F", "F", 20.0f, 20000.0f, 1000.0f, 1000.0f, nullptr, "Hz", vst3);
    p.setUseSIPrefix (true, false);
    const auto& range = p.getRange();

    struct DisplayCase
    {
        float real;
        bool fullText;
        const char* expected;
    };

    // Full text joins the prefix to the unit, compact text joins it to the number. Compact text
    // keeps a decimal for 1.2k but not for 12k.
    const DisplayCase displayCases[] = {
        { 12500.0f, true, "12.5 kHz" },
        { 12500.0f, false, "12k Hz" },
        { 1234.0f, false, "1.2k Hz" },
        { 500.0f, true, "500.0 Hz" },
    };

    for (const auto& c : displayCases)
    {
        p.setValue (range.convertTo0to1 (c.real));
        EXPECT_EQ (p.getDisplayText (c.fullText), c.expected) << c.real;
    }

    struct ParseCase
    {
        const char* text;
        float real;
    };

    // A prefix may stand in place of the decimal point, so "4k7" is 4700. "1e5" is read as an
    // exponent, giving 100000, which is clamped to the maximum of 20000.
    const ParseCase parseCases[] = {
        { "4k7", 4700.0f },
        { "4.7 kHz", 4700.0f },
        { "4.7k", 4700.0f },
        { "4700", 4700.0f },
        { "4700 Hz", 4700.0f },
        { "1e5", 20000.0f },
    };

    // The result is turned back into Hz, so the tolerance of 0.05 is in Hz and leaves room for the
    // rounding of the normalised float.
    for (const auto& c : parseCases)
        EXPECT_NEAR (range.convertFrom0to1 (p.getValueForText (c.text)), c.real, 0.05f) << c.text;
}

TEST (CustomAudioParameters, EndTextsReplaceTheNumberOnlyAtTheEnds)
{
    CustomAudioParameterFloat level ("LEVEL", "Level", "LEVEL", 0.0f, 10.0f, 5.0f, 5.0f, nullptr, "dB", vst3);
    level.setTextForMaximum ("MAX");
    const auto frequency = makeFrequency();
    frequency->setTextForMinimum ("OFF");
    frequency->setTextForMaximum ("FULL");

    struct Case
    {
        // Points to parameters owned by the test body. Going through the base class lets the
        // linear and the logarithmic parameter share one table.
        CustomAudioParameterGeneral* parameter;
        float normalised;
        const char* text;
        const char* display;
    };

    const Case cases[] = {
        { &level, 1.0f, "MAX", "MAX" },
        { &level, 0.99f, "9.9", "9.9 dB" },
        // Without a minimum text the minimum is a number.
        { &level, 0.0f, "0.0", "0.0 dB" },
        { frequency.get(), 0.0f, "OFF", "OFF" },
        { frequency.get(), 1.0f, "FULL", "FULL" },
        { frequency.get(), 0.5f, "100.00", "100.00 Hz" },
    };

    for (const auto& c : cases)
    {
        const auto id = c.parameter->getParameterID();
        EXPECT_EQ (c.parameter->getText (c.normalised, 100), c.text) << id << " at " << c.normalised;
        // getDisplayText shows the stored value, unlike getText above, so the value has to be set
        // first.
        c.parameter->setValue (c.normalised);
        EXPECT_EQ (c.parameter->getDisplayText (true), c.display) << id << " at " << c.normalised;
    }

    struct ParseCase
    {
        CustomAudioParameterGeneral* parameter;
        const char* text;
        float expected;
    };

    // End texts are read back as they are shown, ignoring case and surrounding blanks. Other text
    // is still parsed as a number: 5 of 10 is 0.5.
    const ParseCase parseCases[] = {
        { &level, "MAX", 1.0f },
        { &level, " max ", 1.0f },
        { &level, "5", 0.5f },
        { frequency.get(), "full", 1.0f },
        { frequency.get(), "Off ", 0.0f },
    };

    for (const auto& c : parseCases)
        EXPECT_NEAR (c.parameter->getValueForText (c.text), c.expected, 1.0e-6f) << c.parameter->getParameterID() << " " << c.text;
}

//==============================================================================
TEST (CustomAudioParameterDoubleLog, MapsLogarithmically)
{
    struct Case
    {
        double normalised, real;
    };

    // Equal steps multiply by equal factors: the value is 10 * 100^n, so 0.25 gives 10 * 3.162 =
    // 31.62.
    const Case cases[] = {
        { 0.0, 10.0 },
        { 0.25, 31.6227766 },
        { 0.5, 100.0 },
        { 1.0, 1000.0 },
    };

    const auto p = makeFrequency();

    for (const auto& c : cases)
    {
        EXPECT_NEAR (p->convertFrom0to1 (c.normalised), c.real, 1.0e-6 * c.real) << c.normalised;
        EXPECT_NEAR (p->convertTo0to1 (c.real), c.normalised, 1.0e-9) << c.real;
        p->setValue ((float) c.normalised);
        EXPECT_NEAR (p->get(), c.real, 1.0e-5 * c.real);
    }

    // Outside the range both directions clamp.
    EXPECT_EQ (p->convertTo0to1 (5.0), 0.0);
    // Exact comparison, as clamping has to give the end itself and not a value rounded near it.
    EXPECT_EQ (p->convertTo0to1 (2000.0), 1.0);
    EXPECT_EQ (p->convertFrom0to1 (-1.0), 10.0);
    EXPECT_EQ (p->convertFrom0to1 (2.0), 1000.0);
}

TEST (CustomAudioParameterDoubleLog, Texts)
{
    const auto p = makeFrequency();
    // 50 Hz is about 0.349 and gets rounded to a float on the way in, yet it must still show as
    // "50.00".
    p->setValue ((float) p->convertTo0to1 (50.0));

    EXPECT_EQ (p->getText (p->getValue(), 100), "50.00");
    EXPECT_EQ (p->getDisplayText (true), "50.00 Hz");
    EXPECT_EQ (p->getDisplayText (false), "50 Hz");

    struct Case
    {
        const char* text;
        double expected;
    };

    const Case cases[] = {
        { "100", 0.5 },
        { "100 Hz", 0.5 },
        { "5", 0.0 },
        { "5000", 1.0 },
        { "nan", 0.5 },
        { "inf", 0.5 },
    };

    // This is the value that "nan" and "inf" have to return, since such text keeps the current
    // one. "5" and "5000" lie outside the range and go to its ends.
    p->setValue (0.5f);

    for (const auto& c : cases)
        EXPECT_NEAR (p->getValueForText (c.text), c.expected, 1.0e-6) << c.text;
}

// The steps run in order on one parameter and callsAfter is the running total, so a row can't be
// moved or removed without adapting those after it.
TEST (CustomAudioParameterDoubleLog, SetUnnormalisedValueRunsCallbackOnlyOnChange)
{
    struct Case
    {
        double input;
        double expected;
        int callsAfter;
    };

    // Starts at its initial 200 Hz.
    const Case steps[] = {
        { 100.0, 100.0, 1 },
        { 100.0, 100.0, 1 },
        { 5000.0, 1000.0, 2 },
        { 1000.0, 1000.0, 2 },
        { std::numeric_limits<double>::quiet_NaN(), 1000.0, 2 },
        { 1.0, 10.0, 3 },
    };

    CallCounter counter;
    const auto p = makeFrequency (counter.callback());

    for (const auto& s : steps)
    {
        p->setUnnormalisedValue (s.input);
        EXPECT_EQ (p->get(), s.expected) << s.input;
        EXPECT_EQ (counter.calls, s.callsAfter) << s.input;
    }
}

//==============================================================================
TEST (CustomAudioParameterBool, StatesAndTexts)
{
    const auto p = makeEnable();

    struct SetCase
    {
        float normalised;
        bool state;
    };

    // On means strictly above 0.5. The stored value snaps to 0 or 1, so 0.51 reads back as 1.
    for (const auto& c : { SetCase { 0.51f, true }, SetCase { 0.5f, false }, SetCase { 1.0f, true }, SetCase { -3.0f, false }, SetCase { 7.0f, true } })
    {
        p->setValue (c.normalised);
        EXPECT_EQ (p->get(), c.state) << c.normalised;
        EXPECT_EQ (p->getValue(), c.state ? 1.0f : 0.0f);
        EXPECT_EQ (p->getDisplayText (true), c.state ? "ON" : "OFF");
        EXPECT_EQ (p->getDisplayText (false), c.state ? "ON" : "OFF");
    }

    // The loop leaves the parameter on, so "OFF" for 0.5 shows that getText goes by its argument.
    EXPECT_EQ (p->getText (0.6f, 100), "ON");
    EXPECT_EQ (p->getText (0.5f, 100), "OFF");

    struct TextCase
    {
        const char* text;
        float expected;
    };

    // Only the text for on, in any case, gives 1. Other words such as "yes" count as off.
    for (const auto& c : { TextCase { "ON", 1.0f }, TextCase { "on", 1.0f }, TextCase { "On", 1.0f }, TextCase { "OFF", 0.0f }, TextCase { "yes", 0.0f }, TextCase { "", 0.0f } })
        EXPECT_EQ (p->getValueForText (c.text), c.expected) << c.text;

    EXPECT_TRUE (p->isBoolean());
    EXPECT_TRUE (p->isDiscrete());
    EXPECT_EQ (p->getNumSteps(), 2);
}

//==============================================================================
TEST (CustomAudioParameterChoice, IndexMapping)
{
    struct Case
    {
        float normalised;
        int index;
    };

    // The index is the normalised value times 3, rounded: 0.16 gives 0.48 and so 0, 0.17 gives
    // 0.51 and so 1. The last row needs the clamp to come before the conversion to int, because
    // 1.0e30 doesn't fit into one.
    const Case cases[] = {
        { 0.0f, 0 },
        { 0.16f, 0 },
        { 0.17f, 1 },
        // 1.5 rounds to the even 2.
        { 0.5f, 2 },
        { 1.0f, 3 },
        { 7.0f, 3 },
        { -1.0f, 0 },
        { 1.0e30f, 3 },
    };

    const auto p = makeColour();

    for (const auto& c : cases)
    {
        p->setValue (c.normalised);
        EXPECT_EQ (p->getIndex(), c.index) << c.normalised;
        // The value snaps to that of the chosen index, so 0.17 reads back as 1 / 3.
        EXPECT_NEAR (p->getValue(), (float) c.index / 3.0f, 1.0e-6f);
    }

    EXPECT_EQ (p->getNumSteps(), 4);
    EXPECT_TRUE (p->isDiscrete());
    EXPECT_FALSE (p->isBoolean());
}

TEST (CustomAudioParameterChoice, Texts)
{
    const auto p = makeColour();

    EXPECT_EQ (p->getText (0.5f, 100), "Blue");
    EXPECT_EQ (p->getText (0.0f, 100), "Yellow");
    EXPECT_EQ (p->getText (1.0f, 100), "Purple");

    struct Case
    {
        const char* text;
        float expected;
    };

    // Case-sensitive; a text that is no choice gives the last choice.
    const Case cases[] = {
        { "Yellow", 0.0f },
        { "Green", 1.0f / 3.0f },
        { "Blue", 2.0f / 3.0f },
        { "green", 1.0f },
        { "Nope", 1.0f },
        { "", 1.0f },
    };

    // "green" therefore selects "Purple" at 1.0 rather than "Green" at 1 / 3.
    for (const auto& c : cases)
        EXPECT_NEAR (p->getValueForText (c.text), c.expected, 1.0e-6f) << c.text;

    p->setValue (2.0f / 3.0f);
    EXPECT_EQ (p->getDisplayText (true), "Blue");
    EXPECT_EQ (p->getDisplayText (false), "Blue");
}

//==============================================================================
TEST (CustomAudioParameterInt, MappingAndTexts)
{
    // The default is 0 and the initial value 2. With a span of 10 these are 5 / 10 = 0.5 and 7 /
    // 10 = 0.7, and both ends count towards the 11 steps.
    CustomAudioParameterInt p ("STEPS", "Steps", "STEPS", -5, 5, 0, 2, nullptr, "", vst3);

    EXPECT_EQ (p.get(), 2);
    EXPECT_NEAR (p.getInitialValueNormalised(), 0.7f, 1.0e-6f);
    EXPECT_NEAR (p.getDefaultValue(), 0.5f, 1.0e-6f);
    EXPECT_EQ (p.getNumSteps(), 11);

    struct SetCase
    {
        float normalised;
        int value;
    };

    // 0.84 stands for -5 + 8.4 = 3.4 and becomes 3. The text is made from the raw argument, so
    // getText has to round and clamp in the same way as setValue.
    for (const auto& c : { SetCase { 0.0f, -5 }, SetCase { 0.5f, 0 }, SetCase { 0.84f, 3 }, SetCase { 1.0f, 5 }, SetCase { 2.0f, 5 } })
    {
        p.setValue (c.normalised);
        EXPECT_EQ (p.get(), c.value) << c.normalised;
        EXPECT_EQ (p.getText (c.normalised, 0), juce::String (c.value));
    }

    struct TextCase
    {
        const char* text;
        float expected;
    };

    // Words after the number are ignored, and "abc" reads as 0, which is 0.5 here. The long number
    // doesn't fit into an int, so it has to be limited to the range rather than wrapped.
    for (const auto& c : { TextCase { "3", 0.8f }, TextCase { "3 steps", 0.8f }, TextCase { "-99", 0.0f }, TextCase { "99999999999999", 1.0f }, TextCase { "abc", 0.5f } })
        EXPECT_NEAR (p.getValueForText (c.text), c.expected, 1.0e-6f) << c.text;

    p.setTextForMinimum ("OFF");
    EXPECT_EQ (p.getText (0.0f, 0), "OFF");
    EXPECT_EQ (p.getValueForText (" off"), 0.0f);
}

//==============================================================================
TEST (CustomAudioParameters, DefaultAndInitialValuesStayApart)
{
    struct Case
    {
        const char* name;
        std::unique_ptr<CustomAudioParameterGeneral> parameter;
        float defaultUnderVST3, defaultUnderAAX, initial;
    };

    Case cases[] = {
        { "Float MIX", makeMix (vst3), 0.5f, 1.0f, 1.0f },
        { "Float MIX (AAX)", makeMix (aax), 0.5f, 1.0f, 1.0f },
        { "Bool ENABLE", makeEnable ({}, vst3), 0.0f, 1.0f, 1.0f },
        { "Bool ENABLE (AAX)", makeEnable ({}, aax), 0.0f, 1.0f, 1.0f },
        { "Choice COLOUR", makeColour ({}, vst3), 2.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f },
        { "Choice COLOUR (AAX)", makeColour ({}, aax), 2.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f },
        { "DoubleLog FREQ", makeFrequency(), 0.5f, 0.0f, 0.0f },
    };

    // Fills in the zeros of the DoubleLog row: 200 Hz is log10 (200 / 10) / 2, about 0.65. The
    // index is fixed, so that row has to stay at position 6 when others are added.
    cases[6].defaultUnderAAX = cases[6].initial = (float) (std::log10 (20.0) / 2.0);

    for (auto& c : cases)
    {
        const auto isAAX = c.parameter->isAAX();
        EXPECT_NEAR (c.parameter->getDefaultValue(), isAAX ? c.defaultUnderAAX : c.defaultUnderVST3, 1.0e-6f) << c.name;
        EXPECT_NEAR (c.parameter->getDefaultValueNormalised(), c.defaultUnderVST3, 1.0e-6f) << c.name;
        EXPECT_NEAR (c.parameter->getInitialValueNormalised(), c.initial, 1.0e-6f) << c.name;
        // A new parameter starts at the initial value, not the default.
        EXPECT_NEAR (c.parameter->getValue(), c.initial, 1.0e-6f) << c.name;
    }

    // The same start in real units: the initial 100 %, not the default 50 %.
    EXPECT_EQ (makeMix()->get(), 100.0f);
}

// Differs from setUnnormalisedValue, which stays silent when the value doesn't change.
TEST (CustomAudioParameters, CallbackRunsAfterEverySetValueButNotForNonFiniteValues)
{
    CallCounter counter;
    const auto cb = counter.callback();

    // All five hold copies of one callback and share the counter, which is why the loop resets it
    // for each parameter.
    std::unique_ptr<CustomAudioParameterGeneral> parameters[] = {
        makeGain (cb),
        makeFrequency (cb),
        makeEnable (cb),
        makeColour (cb),
        std::make_unique<CustomAudioParameterInt> ("I", "I", "I", 0, 10, 0, 0, cb, "", vst3),
    };

    for (auto& p : parameters)
    {
        counter.calls = 0;
        const auto name = p->getParameterID();

        p->setValue (0.75f);
        // Read back instead of assumed to be 0.75, because the discrete types snap: the switch
        // goes to 1 and the choice to 2 / 3.
        const auto afterChange = p->getValue();
        EXPECT_EQ (counter.calls, 1) << name;

        // The same value again still runs the callback.
        p->setValue (0.75f);
        EXPECT_EQ (counter.calls, 2) << name;

        for (auto bad : { floatNaN, floatInf, -floatInf })
        {
            p->setValue (bad);
            EXPECT_EQ (p->getValue(), afterChange) << name << " after " << bad;
            EXPECT_TRUE (std::isfinite (p->getValue())) << name;
        }

        // Still 2 after three non-finite values: they are dropped before the callback as well as
        // before the stored value.
        EXPECT_EQ (counter.calls, 2) << name;
    }
}

TEST (CustomAudioParameters, IdentityAndFlags)
{
    const auto gain = makeGain();

    EXPECT_EQ (gain->getParameterID(), "GAIN");
    EXPECT_EQ (gain->getName (100), "Gain");
    // Names are cut to the requested length, as the texts are.
    EXPECT_EQ (gain->getName (2), "Ga");
    EXPECT_EQ (gain->getLabel(), "dB");
    EXPECT_EQ (gain->shortLabel, "GAIN");
    EXPECT_TRUE (gain->isAutomatable());
    EXPECT_FALSE (gain->isMetaParameter());
    EXPECT_FALSE (gain->isOrientationInverted());
    EXPECT_FALSE (gain->lockedForPresets);
    // The largest int marks a continuous parameter. Discrete ones report their real number of
    // steps, such as 2 for a switch.
    EXPECT_EQ (gain->getNumSteps(), std::numeric_limits<int>::max());

    // The forms without a short label use the name.
    EXPECT_EQ (makeFrequency()->shortLabel, "Frequency");
    EXPECT_EQ (makeEnable()->shortLabel, "Enable");
    EXPECT_EQ (makeEnable()->getLabel(), "");
}

//==============================================================================
TEST (SIPrefix, Parse)
{
    struct Case
    {
        const char* text;
        double expected;
    };

    // "meg" has to be recognised before "m", or "2meg" would be 0.002. The sign covers the digits
    // after the prefix too: "-4k7" is -(4 + 0.7) * 1000, not -3300. Letters that are no prefix are
    // ignored, as in "10xyz".
    const Case cases[] = {
        { "4k7", 4700.0 },
        { "2meg", 2.0e6 },
        { "2MEG", 2.0e6 },
        { "1e3", 1000.0 },
        { "10xyz", 10.0 },
        { "1.5k", 1500.0 },
        { "3.3u", 3.3e-6 },
        { "47n", 47.0e-9 },
        { "100", 100.0 },
        { "2.5e-3", 2.5e-3 },
        // Lower-cased first: a capital M is milli; mega is "meg".
        { "2.2M", 2.2e-3 },
        { "-4k7", -4700.0 },
        { "-1.5k", -1500.0 },
        { "", 0.0 },
    };

    // The bound is relative, since the values run from 1.0e-9 to 1.0e6 in scale. The small
    // constant keeps it above 0 when c.expected is 0.
    for (const auto& c : cases)
        EXPECT_NEAR (parseValueWithSIPrefix (c.text), c.expected, 1.0e-9 * std::abs (c.expected) + 1.0e-18) << c.text;
}

TEST (SIPrefix, Format)
{
    struct Case
    {
        double value;
        int decimals;
        bool trimZeros;
        const char* expected;
    };

    // The prefix goes by the magnitude, so -2200 becomes -2.2k, and 999 stays without one.
    // Trimming drops the zeros and then a bare decimal point: 2.00k becomes 2k. Mega is written
    // "Meg" because "m" is milli and parsing ignores case.
    const Case cases[] = {
        { 1500.0, 2, true, "1.5k" },
        { 1500.0, 2, false, "1.50k" },
        { 2000.0, 2, true, "2k" },
        { 0.0, 2, false, "0.00" },
        { 3.3e6, 1, false, "3.3Meg" },
        { 4.7e9, 1, false, "4.7G" },
        { 1.0e13, 0, false, "10T" },
        { 0.0047, 1, false, "4.7m" },
        { 4.7e-6, 1, false, "4.7u" },
        { 100.0e-12, 0, false, "100p" },
        { -2200.0, 1, false, "-2.2k" },
        { 999.0, 0, false, "999" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (formatValueWithSIPrefix (c.value, c.decimals, c.trimZeros), c.expected) << c.value;
}
