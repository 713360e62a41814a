/*
 * Resizes an image in two one-dimensional passes, across and then down. For each axis an
 * AxisKernel works out beforehand which source pixels feed each destination pixel and with what
 * weights, using lanczos for the weights and reflect for the edges. The intermediate rows stay in
 * float, so clamping and rounding happen once, at the end of the second pass.
 */
#include "plugin/editor/CImageResizer.h"

#include <cmath>
#include <vector>

namespace avir
{
namespace
{
    // The product sinc(x) * sinc(x / 3), written as one fraction. At x = 1.5 it gives 3 * -1 * 1 /
    // 22.2, about -0.135, one of the negative lobes.
    double lanczos (double x)
    {
        x = std::abs (x);

        // The formula would be 0 / 0 here; its limit is 1.
        if (x < 1.0e-9)
            return 1.0;

        if (x >= (double) CImageResizer::lobes)
            return 0.0;

        const auto px = juce::MathConstants<double>::pi * x;
        return (double) CImageResizer::lobes * std::sin (px) * std::sin (px / CImageResizer::lobes) / (px * px);
    }

    /** Source index for a tap outside the picture: mirrored about the edge
        pixels, so fine patterns (a checkerboard) keep their phase at the edge.
    */
    int reflect (int index, int size)
    {
        // The period below would be 0, and a remainder by zero is undefined.
        if (size == 1)
            return 0;

        // The edge pixel is not repeated. With size 5 the period is 8: index -1 becomes 7 and then
        // 1, and index 5 becomes 3.
        const auto period = 2 * (size - 1);
        index %= period;

        // The remainder keeps the sign of a negative index.
        if (index < 0)
            index += period;

        return index < size ? index : period - index;
    }

    /** The taps of one axis: for each destination index, the first source
        index and a fixed number of normalised weights (edge taps folded in).
    */
    struct AxisKernel
    {
        int taps = 0;
        std::vector<int> first;
        std::vector<float> weights;

        AxisKernel (int sourceSize, int destSize)
        {
            // Shrinking widens the kernel. From 1920 to 860 the scale is 0.448, the radius 3 /
            // 0.448 = 6.7 and the taps ceil (13.4) + 1 = 15; when enlarging, the radius stays 3
            // with 7 taps.
            const auto scale = (double) destSize / (double) sourceSize;
            const auto stretch = juce::jmin (scale, 1.0);
            const auto radius = (double) CImageResizer::lobes / stretch;
            taps = (int) std::ceil (2.0 * radius) + 1;

            first.resize ((size_t) destSize);
            weights.assign ((size_t) destSize * (size_t) taps, 0.0f);
            std::vector<double> w ((size_t) taps);

            for (int i = 0; i < destSize; ++i)
            {
                // Maps pixel centres, not corners: at half size, destination pixel 0 lies at 0.5,
                // midway between source pixels 0 and 1.
                const auto centre = ((double) i + 0.5) / scale - 0.5;
                // The first whole index strictly inside the kernel; taps past its far end get
                // weight zero from lanczos.
                const auto start = (int) std::floor (centre - radius) + 1;
                auto lo = sourceSize;

                // Finds the lowest index after mirroring. Mirroring never moves two indices
                // further apart, so all the folded taps still fit in the slots counted from lo.
                for (int k = 0; k < taps; ++k)
                    lo = juce::jmin (lo, reflect (start + k, sourceSize));

                first[(size_t) i] = lo;
                std::fill (w.begin(), w.end(), 0.0);
                double sum = 0.0;

                for (int k = 0; k < taps; ++k)
                {
                    const auto weight = lanczos (((double) (start + k) - centre) * stretch);
                    // Adds instead of assigning, because near an edge a mirrored tap and a direct
                    // one can share a source pixel.
                    w[(size_t) (reflect (start + k, sourceSize) - lo)] += weight;
                    sum += weight;
                }

                // A widened kernel sums to roughly 1 / stretch, about 2 at half size, so dividing
                // by the sum keeps the brightness.
                for (int k = 0; k < taps; ++k)
                    weights[(size_t) i * (size_t) taps + (size_t) k] = (float) (w[(size_t) k] / sum);
            }
        }
    };
} // namespace

juce::Image CImageResizer::resizeImage (const juce::Image& source, int newWidth, int newHeight) const
{
    if (! source.isValid() || newWidth < 1 || newHeight < 1)
        return {};

    const auto format = source.getFormat();
    const auto sw = source.getWidth();
    const auto sh = source.getHeight();

    const juce::Image::BitmapData in (source, juce::Image::BitmapData::readOnly);
    // The bytes per pixel serve as the channel count, so each byte of a pixel is filtered in the
    // same way.
    const auto channels = in.pixelStride;

    // Rows first: the horizontal pass reads the bitmap row by row and leaves
    // float rows that the vertical pass reads down the columns.
    const AxisKernel across (sw, newWidth);
    std::vector<float> rows ((size_t) sh * (size_t) newWidth * (size_t) channels);

    for (int y = 0; y < sh; ++y)
    {
        const auto* line = in.getLinePointer (y);
        auto* out = rows.data() + (size_t) y * (size_t) newWidth * (size_t) channels;

        for (int x = 0; x < newWidth; ++x)
        {
            const auto* w = across.weights.data() + (size_t) x * (size_t) across.taps;
            const auto* px = line + (size_t) across.first[(size_t) x] * (size_t) channels;
            // Near the right edge the slots can run past the row. Those cut off hold zero weights,
            // since mirrored indices stay inside the picture.
            const auto count = juce::jmin (across.taps, sw - across.first[(size_t) x]);

            for (int c = 0; c < channels; ++c)
            {
                float sum = 0.0f;

                for (int k = 0; k < count; ++k)
                    sum += w[k] * (float) px[k * channels + c];

                // Left unclamped: overshoot below 0 or above 255 may still cancel out in the
                // vertical pass.
                out[x * channels + c] = sum;
            }
        }
    }

    // The new image is not cleared, as the loop below writes every pixel.
    juce::Image result (format, newWidth, newHeight, false);
    const juce::Image::BitmapData outData (result, juce::Image::BitmapData::writeOnly);
    const AxisKernel down (sh, newHeight);
    const auto rowStride = (size_t) newWidth * (size_t) channels;
    const auto alphaIndex = format == juce::Image::ARGB ? (int) juce::PixelARGB::indexA : -1;
    std::vector<float> column ((size_t) channels);

    for (int y = 0; y < newHeight; ++y)
    {
        const auto* w = down.weights.data() + (size_t) y * (size_t) down.taps;
        const auto top = down.first[(size_t) y];
        const auto count = juce::jmin (down.taps, sh - top);
        auto* line = outData.getLinePointer (y);

        for (int x = 0; x < newWidth; ++x)
        {
            const auto* src = rows.data() + (size_t) top * rowStride + (size_t) x * (size_t) channels;

            for (int c = 0; c < channels; ++c)
            {
                float sum = 0.0f;

                for (int k = 0; k < count; ++k)
                    sum += w[k] * src[(size_t) k * rowStride + (size_t) c];

                // Without the limit, ringing would wrap around in the conversion to eight bits.
                column[(size_t) c] = juce::jlimit (0.0f, 255.0f, sum);
            }

            if (alphaIndex >= 0)
            {
                // Limits colours to the alpha value as it will be stored: alpha 99.6 becomes 100,
                // and a colour of 103.2 is cut to 100.
                const auto alpha = std::round (column[(size_t) alphaIndex]);

                for (int c = 0; c < channels; ++c)
                    column[(size_t) c] = juce::jmin (column[(size_t) c], alpha);
            }

            auto* px = line + (size_t) x * (size_t) channels;

            for (int c = 0; c < channels; ++c)
                px[c] = (juce::uint8) std::lround (column[(size_t) c]);
        }
    }

    return result;
}
} // namespace avir
