/*
 * Turns a table of linear magnitudes, one buffer channel per time frame and one sample per
 * frequency bin, into a coloured image with time, frequency and level axes. Most setters store
 * their values under imageLock, release it, then either re-raster the image through rebuildImage()
 * or just ask for a repaint when only the drawing around it changes. updateImage() does the costly
 * work on the calling thread, and paint() stretches the finished image into the area that layOut()
 * computes. Hovering runs the other way: it reads a pixel's colour and searches the colour scale
 * for the level behind it.
 */
#include "varo/visualisation/SpectrogramComponent.h"

#include <cmath>

namespace juce
{
namespace varo
{
    SpectrogramComponent::SpectrogramComponent()
    {
        // Stop positions are fractions of the level range, so 0.0 is the colour of minDb and 1.0
        // that of maxDb. The gradient's end points stay unset here because lookups use only the
        // stops and paint() places its own copy.
        colourScale.isRadial = false;
        colourScale.addColour (0.0, juce::Colour (0xff07070f));
        colourScale.addColour (0.2, juce::Colour (0xff2a1a5e));
        colourScale.addColour (0.45, juce::Colour (0xff8a2a7a));
        colourScale.addColour (0.7, juce::Colour (0xffe8623a));
        colourScale.addColour (0.88, juce::Colour (0xfff7b33d));
        colourScale.addColour (1.0, juce::Colour (0xfffff5c0));
    }

    SpectrogramComponent::~SpectrogramComponent() = default;

    //==============================================================================
    void SpectrogramComponent::setSpectrogram (const juce::AudioBuffer<float>& magnitudes, double newSampleRate, int newFftSize)
    {
        {
            const juce::ScopedLock sl (imageLock);
            // Channels are frames and samples are bins; updateImage() relies on this orientation.
            // The sample rate and FFT size change under the same lock, so a raster never pairs new
            // data with an old bin spacing.
            spectrogram.makeCopyOf (magnitudes);
            sampleRate = newSampleRate;
            fftSize = newFftSize;
        }

        rebuildImage();
    }

    void SpectrogramComponent::setTexts (const juce::String& newTitle, const juce::String& newXLabel, const juce::String& newYLabel, const juce::String& newColourBarLabel)
    {
        {
            const juce::ScopedLock sl (imageLock);
            title = newTitle;
            xLabel = newXLabel;
            yLabel = newYLabel;
            colourBarLabel = newColourBarLabel;
        }

        // The image area depends on which strips exist.
        rebuildImage();
    }

    void SpectrogramComponent::setFrequencyAxis (double newMin, double newMax, double newStep)
    {
        {
            const juce::ScopedLock sl (imageLock);
            minFrequency = newMin;
            maxFrequency = newMax;
            frequencyStep = newStep;
        }

        // The frequency range decides which bin each image row reads, so the pixels must be
        // recomputed, not just the ticks.
        rebuildImage();
    }

    void SpectrogramComponent::setTimeAxis (double newMin, double newMax, double newStep)
    {
        {
            const juce::ScopedLock sl (imageLock);
            minTime = newMin;
            maxTime = newMax;
            timeStep = newStep;
        }

        // The frames are spread over the full image width whatever the time range, so these values
        // only move ticks and numbers and the image can stay.
        requestRepaint();
    }

    void SpectrogramComponent::setLevelAxis (double newMinDb, double newMaxDb, double newStep)
    {
        {
            const juce::ScopedLock sl (imageLock);
            minDb = newMinDb;
            maxDb = newMaxDb;
            dbStep = newStep;
        }

        // Levels become colours while the image is rastered, so a new range needs new pixels.
        rebuildImage();
    }

    void SpectrogramComponent::setShowNumbers (bool shouldShow)
    {
        {
            const juce::ScopedLock sl (imageLock);
            showNumbers = shouldShow;
        }

        requestRepaint();
    }

    void SpectrogramComponent::setInterpolateFrames (bool shouldInterpolate)
    {
        {
            const juce::ScopedLock sl (imageLock);
            interpolateFrames = shouldInterpolate;
        }

        rebuildImage();
    }

    void SpectrogramComponent::setShowHoverValue (bool shouldShow)
    {
        // Switching off must also clear the reading, because mouseExit() does nothing once the
        // flag is false. The value -300 stands for no reading and lies far below the -100 dB floor
        // of the image.
        showHoverValue = shouldShow;

        if (! shouldShow)
            hoveredDb.store (-300.0);
    }

    void SpectrogramComponent::setColourScale (const juce::ColourGradient& newScale)
    {
        // A colour lookup needs at least one stop. An empty scale is refused and the current one
        // stays in use.
        if (newScale.getNumColours() == 0)
        {
            jassertfalse;
            return;
        }

        {
            const juce::ScopedLock sl (imageLock);
            colourScale = newScale;
        }

        rebuildImage();
    }

    void SpectrogramComponent::setTextColour (juce::Colour newColour)
    {
        // The text colour is not part of the raster, so a repaint is enough. repaint() is called
        // directly here, without the thread check of requestRepaint(), so this belongs on the
        // message thread.
        textColour = newColour;
        repaint();
    }

    void SpectrogramComponent::rebuildImage()
    {
        // Raster first, then request the repaint, so that the next paint() finds the new pixels.
        // updateImage() takes the lock itself.
        updateImage();
        requestRepaint();
    }

    void SpectrogramComponent::requestRepaint()
    {
        // Component calls belong to the message thread.
        if (juce::MessageManager::existsAndIsCurrentThread())
            repaint();
        else
            repainter.triggerAsyncUpdate();
    }

    juce::Image SpectrogramComponent::getImage() const
    {
        // juce::Image is a reference-counted handle, so returning it plainly would share pixels
        // that updateImage() later overwrites. The caller gets its own copy, or an invalid image
        // before the first raster.
        const juce::ScopedLock sl (imageLock);
        return image != nullptr ? image->createCopy() : juce::Image();
    }

    //==============================================================================
    SpectrogramComponent::Layout SpectrogramComponent::layOut() const
    {
        // The lock is re-entrant, so paint(), updateImage() and mouseMove() may call this while
        // already holding it.
        const juce::ScopedLock sl (imageLock);
        Layout l;
        // Strips are cut from the outside inwards and the image gets what remains. With all texts
        // set, 800 x 600 becomes 760 x 560 after the border; the cuts leave an image of 590 x 440
        // at (80, 80) and a bar from x = 690 to 720. The stored size is used because setters on
        // other threads also get here.
        auto area = juce::Rectangle<int> (componentWidth.load(), componentHeight.load()).reduced (20);

        if (title.isNotEmpty())
            l.title = area.removeFromTop (60);

        if (xLabel.isNotEmpty())
            l.xLabel = area.removeFromBottom (40);

        area.removeFromBottom (20); // time numbers

        if (yLabel.isNotEmpty())
            l.yLabel = area.removeFromLeft (40);

        area.removeFromLeft (20); // frequency numbers

        if (colourBarLabel.isNotEmpty())
            l.colourBarLabel = area.removeFromRight (40);

        area.removeFromRight (20); // level numbers
        l.colourBar = area.removeFromRight (30);
        area.removeFromRight (20);

        l.image = area;
        // The x label was cut before the side strips, so it is narrowed to centre under the image
        // rather than under the whole component.
        l.xLabel = l.xLabel.withX (area.getX()).withWidth (juce::jmax (0, area.getWidth()));
        l.colourBar = l.colourBar.withY (area.getY()).withHeight (juce::jmax (0, area.getHeight()));
        l.colourBarLabel = l.colourBarLabel.withY (area.getY()).withHeight (juce::jmax (0, area.getHeight()));
        l.yLabel = l.yLabel.withY (area.getY()).withHeight (juce::jmax (0, area.getHeight()));
        return l;
    }

    juce::Rectangle<int> SpectrogramComponent::getImageArea() const { return layOut().image; }
    juce::Rectangle<int> SpectrogramComponent::getColourBarArea() const { return layOut().colourBar; }

    double SpectrogramComponent::positionOfLevel (double db) const noexcept
    {
        const auto range = maxDb - minDb;

        // An empty or non-finite range cannot be divided by, so the scale becomes a step: the top
        // colour from maxDb upwards, the bottom colour below it.
        if (! (range != 0.0) || ! std::isfinite (range))
            return db >= maxDb ? 1.0 : 0.0;

        // With -80 to 0 dB, a level of -20 gives 60 / 80 = 0.75. Levels outside the range take the
        // end colours.
        return juce::jlimit (0.0, 1.0, (db - minDb) / range);
    }

    void SpectrogramComponent::updateImage()
    {
        const juce::ScopedLock sl (imageLock);
        const auto frames = spectrogram.getNumChannels();

        // Without frames there is nothing to raster; the image stays null until the first data
        // arrives, which paint() and mouseMove() check for.
        if (frames == 0)
            return;

        const auto area = layOut().image;
        // An image needs at least one pixel each way, even when the component is too small to
        // leave any area.
        const auto width = juce::jmax (area.getWidth(), 1);
        const auto height = juce::jmax (area.getHeight(), 1);

        // Reallocated only when the size changes. Old contents do not matter, since the loops
        // below write every pixel.
        if (image == nullptr || image->getWidth() != width || image->getHeight() != height)
            image = std::make_unique<juce::Image> (juce::Image::RGB, width, height, true);

        const auto bins = spectrogram.getNumSamples();
        const auto interpolate = interpolateFrames && frames >= 2;
        const auto halfSize = fftSize / 2;
        const auto nyquist = sampleRate * 0.5;

        // Bin of each image row, bottom row first; rows outside the data read its edge bins.
        juce::HeapBlock<int> rowBins ((size_t) height);

        for (int r = 0; r < height; ++r)
        {
            // Dividing by height - 1 puts minFrequency exactly on the bottom row and maxFrequency
            // on the top one.
            const auto frequency = height > 1 ? minFrequency + (maxFrequency - minFrequency) * (double) r / (double) (height - 1) : minFrequency;
            // At 48000 Hz with an FFT size of 1024, 1000 Hz gives 1000 / 24000 * 512 = 21.33, so
            // the row reads bin 21.
            const auto bin = frequency / nyquist * (double) halfSize;
            // The limit is applied before the cast, so a huge value cannot overflow the int. A
            // zero sample rate makes the quotient infinite or NaN, and the row then falls back to
            // bin 0.
            rowBins[r] = std::isfinite (bin) ? (int) juce::jlimit (0.0, (double) juce::jmax (0, bins - 1), std::nearbyint (bin)) : 0;
        }

        const juce::Image::BitmapData pixels (*image, juce::Image::BitmapData::writeOnly);

        for (int i = 0; i < width; ++i)
        {
            int j = 0;
            float f = 0.0f;

            if (interpolate)
            {
                // The first column falls on the first frame and the last column on the last. With
                // 5 frames over 9 columns, column 3 gives 3 * 4 / 8 = 1.5: halfway between frames
                // 1 and 2.
                const auto p = width > 1 ? (double) i * (double) (frames - 1) / (double) (width - 1) : 0.0;
                j = (int) std::floor (p);
                f = (float) (p - (double) j);

                // The last column lands exactly on the last frame, where j + 1 would read past the
                // end. Stepping back one frame with full weight on the second gives the same
                // value.
                if (j >= frames - 1)
                {
                    j = frames - 2;
                    f = 1.0f;
                }
            }
            else
            {
                // The product is formed in 64 bits because columns times frames can exceed an int.
                // The division truncates: with 5 frames over 9 columns, column 7 gives 28 / 8 and
                // shows frame 3.
                j = width > 1 ? (int) ((juce::int64) i * (juce::int64) (frames - 1) / (juce::int64) (width - 1)) : 0;
            }

            const auto* a = spectrogram.getReadPointer (j);
            const auto* b = interpolate ? spectrogram.getReadPointer (j + 1) : a;

            for (int r = 0; r < height; ++r)
            {
                const auto bin = rowBins[r];
                // Frames are blended as linear magnitudes, before the conversion to decibels:
                // halfway between 0 and 1 is 0.5, about -6 dB, not the midpoint of two levels.
                // With no bins nothing is read.
                const auto m = bins > 0 ? (interpolate ? a[bin] + f * (b[bin] - a[bin]) : a[bin]) : 0.0f;
                // Zero, negative and NaN magnitudes fail the comparison and get the -100 dB floor,
                // which also keeps the logarithm away from them. A magnitude of 0.1 gives -20 dB.
                const auto level = m > 0.0f ? juce::jmax (20.0 * std::log10 ((double) m), -100.0) : -100.0;
                // Row 0 is the lowest frequency but image y grows downwards, hence the flip.
                pixels.setPixelColour (i, height - 1 - r, colourScale.getColourAtPosition (positionOfLevel (level)));
            }
        }
    }

    //==============================================================================
    void SpectrogramComponent::resized()
    {
        // The size must be stored before updateImage(), whose layout reads these values. No
        // repaint is requested because JUCE repaints a component when its size changes.
        componentWidth.store (getWidth());
        componentHeight.store (getHeight());
        updateImage();
    }

    void SpectrogramComponent::drawRotatedText (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text, juce::Justification justification)
    {
        juce::Graphics::ScopedSaveState save (g);
        g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi)
                            .translated ((float) area.getRight(), (float) area.getY()));
        // The transform sends a text point (u, v) to (right + v, top - u). This box, with width
        // and height swapped and lying left of and above the origin, therefore lands exactly on
        // the area, with the text reading from bottom to top.
        g.drawFittedText (text, { -area.getHeight(), -area.getWidth(), area.getHeight(), area.getWidth() }, justification, 2);
    }

    void SpectrogramComponent::paint (juce::Graphics& g)
    {
        // Held for the whole paint, so the texts, axes and image cannot change halfway; a raster
        // on another thread makes painting wait.
        const juce::ScopedLock sl (imageLock);
        const auto l = layOut();
        const juce::Font labelFont (16.0f);

        g.setColour (textColour);

        if (title.isNotEmpty())
        {
            g.setFont (juce::Font (22.0f, juce::Font::bold));
            g.drawFittedText (title, l.title, juce::Justification::centred, 1);
        }

        g.setFont (labelFont);

        if (xLabel.isNotEmpty())
            g.drawFittedText (xLabel, l.xLabel, juce::Justification::centred, 1);

        if (yLabel.isNotEmpty())
            drawRotatedText (g, l.yLabel, yLabel, juce::Justification::centred);

        if (colourBarLabel.isNotEmpty())
            drawRotatedText (g, l.colourBarLabel, colourBarLabel, juce::Justification::centred);

        const auto bar = l.colourBar;

        if (! bar.isEmpty())
        {
            // A copy is placed on the bar, running from the bottom up so that minDb is at the
            // foot. A radial scale from the caller is forced to linear, and the stored one stays
            // untouched.
            auto gradient = colourScale;
            gradient.isRadial = false;
            gradient.point1 = { (float) bar.getX(), (float) bar.getBottom() };
            gradient.point2 = { (float) bar.getX(), (float) bar.getY() };
            g.setGradientFill (gradient);
            g.fillRect (bar);
            g.setColour (juce::Colours::black);
            g.drawRect (bar, 1);
        }

        const auto area = l.image;

        // Before the first data only the empty frame is drawn, without ticks or numbers.
        if (image == nullptr)
        {
            g.setColour (juce::Colours::black);
            g.drawRect (area, 1);
            return;
        }

        g.setOpacity (1.0f);
        // Stretching matters when a paint falls between a layout change and the raster that
        // follows it, while the image still has its old size.
        g.drawImage (*image, area.toFloat(), juce::RectanglePlacement::stretchToFit);
        g.setColour (juce::Colours::black);
        g.drawRect (area, 1);

        g.setFont (juce::Font (12.0f));
        // One less than the size, so that a tick at the very end of the range falls on the last
        // pixel inside the area rather than one past it.
        const auto areaWidth = (double) (area.getWidth() - 1);
        const auto areaHeight = (double) (area.getHeight() - 1);

        if (timeStep > 0.0)
        {
            for (int n = 0; n < maxTicks; ++n)
            {
                const auto x = (double) area.getX() + (double) n * timeStep / (maxTime - minTime) * areaWidth;

                // Written as a negated test so that NaN also ends the loop, as when both ends of
                // the range are equal and the first tick is 0 / 0.
                if (! (x >= (double) area.getX() && x < (double) area.getRight()))
                    break;

                const auto px = (int) std::floor (x);
                g.setColour (juce::Colours::black);
                g.fillRect (px, area.getBottom() - 5, 1, 5);

                if (showNumbers)
                {
                    g.setColour (textColour);
                    g.drawText (juce::String (minTime + n * timeStep, 1), px - 15, area.getBottom() + 5, 30, 20, juce::Justification::centredTop, false);
                }
            }
        }

        if (frequencyStep > 0.0)
        {
            const auto spacing = frequencyStep / (maxFrequency - minFrequency) * areaHeight;

            for (int n = 0; n < maxTicks; ++n)
            {
                const auto y = (double) (area.getBottom() - 1) - (double) n * spacing;

                if (! (y >= (double) area.getY() && y < (double) area.getBottom()))
                    break;

                const auto py = (int) std::floor (y);
                g.setColour (juce::Colours::black);
                g.fillRect (area.getX(), py, 5, 1);

                if (showNumbers)
                {
                    // Numbers are rounded to whole kHz, so steps below 1000 Hz can repeat one: a
                    // step of 500 from 0 reads 0, 0, 1, 2, 2.
                    const auto kHz = std::nearbyint ((minFrequency + n * frequencyStep) / 1000.0);
                    g.setColour (textColour);
                    g.drawText (juce::String ((int) kHz), area.getX() - 35, py - 10, 30, 20, juce::Justification::centredRight, false);
                }
            }
        }

        if (dbStep > 0.0 && ! bar.isEmpty())
        {
            // The bar has the same height as the image, so areaHeight serves here too. With -80 to
            // 0 dB in steps of 20 over 440 pixels, the spacing is 20 / 80 * 439 = 109.75.
            const auto spacing = dbStep / (maxDb - minDb) * areaHeight;

            for (int n = 0; n < maxTicks; ++n)
            {
                const auto y = (double) (bar.getBottom() - 1) - (double) n * spacing;

                if (! (y >= (double) bar.getY() && y < (double) bar.getBottom()))
                    break;

                const auto py = (int) std::floor (y);

                // A tick on the top two rows would merge with the bar's frame, so it is left out,
                // but its number is still drawn.
                if (py > bar.getY() + 1)
                {
                    g.setColour (juce::Colours::black);
                    g.fillRect (bar.getRight() - 5, py, 5, 1);
                }

                if (showNumbers)
                {
                    g.setColour (textColour);
                    g.drawText (juce::String ((int) std::nearbyint (minDb + n * dbStep)), bar.getRight() + 5, py - 10, 30, 20, juce::Justification::centredLeft, false);
                }
            }
        }
    }

    //==============================================================================
    void SpectrogramComponent::mouseMove (const juce::MouseEvent& event)
    {
        if (! showHoverValue)
            return;

        // The layout reads the texts, so even the area needs the lock; a
        // rebuild on another thread holds it, and the hover never waits.
        const juce::ScopedTryLock tl (imageLock);

        // When the lock is busy the last reading stays until the next mouse move.
        if (! tl.isLocked())
            return;

        const auto area = layOut().image;
        const auto position = event.getPosition();

        if (! area.contains (position))
        {
            hoveredDb.store (-300.0);
            return;
        }

        if (image == nullptr || area.isEmpty())
            return;

        // Scales from the area to the image, whose size can differ until the next raster. The
        // 64-bit product avoids overflow.
        const auto x = (int) ((juce::int64) (position.x - area.getX()) * image->getWidth() / area.getWidth());
        const auto y = (int) ((juce::int64) (position.y - area.getY()) * image->getHeight() / area.getHeight());
        const auto colour = image->getPixelAt (x, y);

        auto bestPosition = 0.0;
        // Larger than the greatest possible channel difference of 255, so the first candidate is
        // always accepted.
        auto bestDistance = 1000;

        for (int k = 0; k <= 1000; ++k)
        {
            // The image keeps colours, not levels, so 1001 positions of the scale are compared
            // with the pixel by their largest channel difference.
            const auto p = (double) k * 0.001;
            const auto c = colourScale.getColourAtPosition (p);
            const auto distance = juce::jmax (std::abs ((int) c.getRed() - (int) colour.getRed()),
                                              std::abs ((int) c.getGreen() - (int) colour.getGreen()),
                                              std::abs ((int) c.getBlue() - (int) colour.getBlue()));

            // The strict comparison keeps the lowest position on a tie, so a scale that repeats a
            // colour reports the lower level.
            if (distance < bestDistance)
            {
                bestDistance = distance;
                bestPosition = p;
            }
        }

        // Position 0.75 on a scale of -80 to 0 dB reads -20. The result stays between minDb and
        // maxDb, so levels that were clipped in the image read as the nearest end.
        hoveredDb.store (minDb + (maxDb - minDb) * bestPosition);
    }

    void SpectrogramComponent::mouseExit (const juce::MouseEvent&)
    {
        // With hovering off the reading was already cleared by setShowHoverValue().
        if (showHoverValue)
            hoveredDb.store (-300.0);
    }
} // namespace varo
} // namespace juce
