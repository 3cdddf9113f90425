// The one source of every choice the sample drive makes: a small seeded generator (SplitMix64),
// so that a seed gives the same drive byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>

class SampleRandom {
public:
    explicit SampleRandom(uint64_t seed)
        : state_(seed) {}

    uint64_t next() {
        uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // lo..hi, both included.
    uint32_t range(uint32_t lo, uint32_t hi) {
        return lo + uint32_t(next() % (uint64_t(hi) - lo + 1));
    }
    bool chance(uint32_t percent) { return next() % 100 < percent; }
    template <typename T, size_t N>
    const T& pick(const T (&items)[N]) {
        return items[next() % N];
    }
    // A generator of its own for one part of the drive, so that changing how much one part
    // draws leaves the others as they were.
    SampleRandom fork(uint64_t label) {
        return SampleRandom(next() ^ (label * 0xd6e8feb86659fd93ULL));
    }

private:
    uint64_t state_;
};
