#pragma once

#include <cmath>
#include <cstdint>

/** A small seeded generator (SplitMix64), so that every run of the artwork
    tool on every machine draws the same stars, grain and scatter. */
class ArtworkRandom
{
public:
    explicit ArtworkRandom (std::uint64_t seed) : state (seed) {}

    std::uint64_t next()
    {
        auto z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }

    /** Uniform in [0, 1). */
    float nextFloat() { return (float) (next() >> 40) * (1.0f / 16777216.0f); }

    float between (float low, float high) { return low + (high - low) * nextFloat(); }

    /** Stateless value in [0, 1) for a lattice point: grain and dither that
        depend only on where a pixel is. */
    static float hash (int x, int y, std::uint32_t salt)
    {
        auto h = (std::uint64_t) (std::uint32_t) x * 0x8da6b343ull ^ (std::uint64_t) (std::uint32_t) y * 0xd8163841ull
                 ^ (std::uint64_t) salt * 0xcb1ab31full;
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdull;
        h ^= h >> 33;
        h *= 0xc4ceb9fe1a85ec53ull;
        h ^= h >> 33;
        return (float) (h >> 40) * (1.0f / 16777216.0f);
    }

private:
    std::uint64_t state;
};
