/*
 * Paints the meter from stored levels: a background, then a column per channel, then an optional
 * peak readout. The space left is tracked as a running x, y, width and height that each step
 * reduces with jmin and jmax, so a tiny component yields empty rectangles rather than negative
 * sizes. Levels, holds and the clip flag are only loaded here, never reset.
 */
#include "plugin/editor/MarivelMarivelVolumeMeter.h"

void MarivelMarivelVolumeMeter::paint (juce::Graphics& g)
{
    const auto floorDb = reductionMode && vertical ? -30.0f : -80.0f;
    const auto W = (float) getWidth();
    const auto H = (float) getHeight();

    g.setColour (backgroundColour);
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, W, H));

    // Not prepared yet: nothing to share the width between.
    const auto n = juce::jmin (getNumChannels(), maxChannels);

    if (n <= 0)
        return;

    const auto s = showPeakText && vertical ? juce::jmin (H, 20.0f) : 0.0f;
    auto y = s;
    auto R = juce::jmax (H - s, 0.0f);
    auto x = 4.0f;
    auto A = juce::jmax (W - 8.0f, 0.0f);
    R -= juce::jmin (R, 4.0f);

    if (! showPeakText)
    {
        const auto m = juce::jmin (R, 4.0f);
        y += m;
        R -= m;
    }

    // Equal columns with 4 px gaps: at W = 32 with two channels, A is 24 and each column is (24 -
    // 4) / 2 = 10 px wide.
    const auto b = n == 1 ? A : (A - (float) (n - 1) * 4.0f) / (float) n;
    const auto peakDb = gainToMeterDecibels (holds[(size_t) (n - 1)].load());
    // Read once before the loop, so every column shows the same clip state within one paint.
    const auto clipped = clip.load();

    for (int ch = 0; ch < n; ++ch)
    {
        auto w = gainToMeterDecibels (levels[(size_t) ch].load());
        w = w < floorDb ? floorDb : juce::jmin (w, 0.0f);

        const auto c = juce::jmin (A, b);
        A -= c;

        // The top 12 px of the bar's column hold the clip box and its gap.
        const auto k = juce::jmin (R, 12.0f);
        auto L = R - k;
        auto t = y + k;
        // With enough height this gives an 8 px box above a 4 px gap.
        const auto q = k - juce::jmin (k, 4.0f);

        if (clipped)
        {
            g.setColour (clipColour);
            g.fillRect (juce::Rectangle<float> (x, y, c, q));
        }

        const auto K = juce::jmin (L, L * getUnfilledFraction (w, floorDb, reductionMode));

        // Skipping the unfilled part makes level bars grow up from the bottom; reduction bars keep
        // t and hang from the top.
        if (! reductionMode)
            t += K;

        L -= K;

        if (w > floorDb)
        {
            g.setColour (levelColour);
            g.fillRect (juce::Rectangle<float> (x, t, c, L));
        }

        const auto gap = juce::jmin (A, 4.0f);
        x += c + gap;
        A -= gap;
    }

    if (showPeakText && ! reductionMode && peakDb > -100.0f)
    {
        // No product font exists for this text; JUCE's default sans serif at 8 px.
        g.setColour (juce::Colour (0xffffffff));
        g.setFont (juce::Font (8.0f));
        g.drawFittedText (juce::String ((double) peakDb, 2) + " dB",
                          juce::Rectangle<float> (0.0f, 0.0f, W, s).toNearestInt(),
                          juce::Justification::centred,
                          1,
                          0.0f);
    }
}
