#include "CapacityProbe.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numeric>
#include <set>

namespace CapacityProbe {

namespace {

constexpr uint8_t magic[8] = {'P', 'V', 'P', 'R', 'O', 'B', 'E', '1'};
constexpr uint64_t none = UINT64_MAX;
// The longest single transfer; the run at the start goes in pieces of this size.
constexpr uint64_t maxSpan = 1ull << 20;

// A sector: the magic, the nonce, the place it belongs, filler, and a checksum of the rest.
constexpr size_t nonceAt = 8, offsetAt = 24, fillerAt = 32, sumAt = sectorSize - 8;

uint64_t fnv1a(const uint8_t* data, size_t length) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < length; i++) hash = (hash ^ data[i]) * 0x100000001b3ull;
    return hash;
}

uint64_t splitmix(uint64_t& state) {
    uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

void putWord(uint8_t* at, uint64_t value) {
    for (int i = 0; i < 8; i++) at[i] = uint8_t(value >> (8 * i));
}

uint64_t word(const uint8_t* at) {
    uint64_t value = 0;
    for (int i = 0; i < 8; i++) value |= uint64_t(at[i]) << (8 * i);
    return value;
}

// Filler that differs in every sector and every run, so that no drive can keep it compressed
// or share one copy between places.
void fillSector(uint8_t* sector, uint64_t offset, const Nonce& nonce) {
    std::memcpy(sector, magic, sizeof magic);
    std::memcpy(sector + nonceAt, nonce.data(), nonce.size());
    putWord(sector + offsetAt, offset);
    uint64_t state = word(nonce.data()) ^ word(nonce.data() + 8) ^ (offset * 0x2545f4914f6cdd1dull);
    for (size_t at = fillerAt; at < sumAt; at += 8) putWord(sector + at, splitmix(state));
    putWord(sector + sumAt, fnv1a(sector, sumAt));
}

// Marker blocks (markerSize each) of a drive of n blocks: the run at the start, then one every
// `spacing` blocks, every power of two, and the last block.
std::set<uint64_t> markerBlocks(uint64_t n) {
    const uint64_t most = budget / markerSize;
    const uint64_t run = std::min({uint64_t(std::ceil(std::sqrt(double(n)))), most / 2, n});
    // Spaced by the run's length the cover is complete; a drive too large for the budget gets
    // wider spacing (see the architecture notes for what that leaves).
    const uint64_t reserve = 2 * 64 + 1; // powers of two and the last block
    const uint64_t spacing =
        std::max(run, (n - run + (most - run - reserve) - 1) / (most - run - reserve));
    std::set<uint64_t> blocks;
    for (uint64_t b = 0; b < run; b++) blocks.insert(b);
    for (uint64_t b = spacing; b < n; b += spacing) blocks.insert(b);
    for (uint64_t b = 1; b < n; b <<= 1) blocks.insert(b);
    blocks.insert(n - 1);
    return blocks;
}

// Reads back one span and weighs every sector in it.
struct Verdict {
    // A sector found at another place than its own came there by a wrap: the distance is a
    // multiple of the real size, and the greatest common divisor of all of them is that size.
    uint64_t wrap = 0;
    uint64_t firstLost = none;
    uint64_t keptBefore = 0; // the end of the last intact sector below the first lost one

    void weigh(const uint8_t* data, const Span& span, const Nonce& nonce) {
        for (uint64_t at = 0; at < span.length; at += sectorSize) {
            const uint64_t place = span.offset + at;
            const uint64_t named = namedOffset(data + at, nonce);
            if (named == place) {
                if (firstLost == none) keptBefore = place + sectorSize;
            } else if (named != none) {
                wrap = std::gcd(wrap, named > place ? named - place : place - named);
            } else if (firstLost == none) {
                firstLost = place;
            }
        }
    }
};

struct AlignedFree {
    void operator()(uint8_t* p) const { std::free(p); }
};

} // namespace

std::vector<Span> layout(uint64_t size) {
    const uint64_t n = size / markerSize;
    std::vector<Span> spans;
    if (n == 0) return spans;
    for (const uint64_t block : markerBlocks(n)) {
        const uint64_t offset = block * markerSize;
        Span* last = spans.empty() ? nullptr : &spans.back();
        if (last && last->offset + last->length == offset && last->length < maxSpan)
            last->length += markerSize;
        else
            spans.push_back({offset, markerSize});
    }
    return spans;
}

uint64_t probedBytes(uint64_t size) {
    uint64_t total = 0;
    for (const Span& span : layout(size)) total += span.length;
    return total;
}

void fill(uint8_t* data, uint64_t length, uint64_t offset, const Nonce& nonce) {
    for (uint64_t at = 0; at + sectorSize <= length; at += sectorSize)
        fillSector(data + at, offset + at, nonce);
}

uint64_t namedOffset(const uint8_t* sector, const Nonce& nonce) {
    if (std::memcmp(sector, magic, sizeof magic) != 0 ||
        std::memcmp(sector + nonceAt, nonce.data(), nonce.size()) != 0 ||
        word(sector + sumAt) != fnv1a(sector, sumAt))
        return none;
    return word(sector + offsetAt);
}

Result probe(uint64_t size, const Io& io, const Nonce& nonce,
             const std::function<bool(uint64_t, uint64_t)>& progress) {
    const std::vector<Span> spans = layout(size);
    uint64_t total = 0;
    for (const Span& span : spans) total += 2 * span.length;
    const std::unique_ptr<uint8_t, AlignedFree> buffer(
        static_cast<uint8_t*>(std::aligned_alloc(markerSize, maxSpan)));
    if (!buffer) return {Result::Kind::failed, 0, ENOMEM, 0, false};

    uint64_t done = 0;
    for (const Span& span : spans) {
        fill(buffer.get(), span.length, span.offset, nonce);
        if (int err = io.write(buffer.get(), span.length, span.offset))
            return {Result::Kind::failed, 0, err, span.offset, true};
        done += span.length;
        if (!progress(done, total)) return {Result::Kind::stopped};
    }
    // Every read comes after every write, from the drive itself.
    if (int err = io.settle()) return {Result::Kind::failed, 0, err, 0, true};

    Verdict verdict;
    for (const Span& span : spans) {
        std::memset(buffer.get(), 0, span.length);
        if (int err = io.read(buffer.get(), span.length, span.offset))
            return {Result::Kind::failed, 0, err, span.offset, false};
        verdict.weigh(buffer.get(), span, nonce);
        done += span.length;
        if (!progress(done, total)) return {Result::Kind::stopped};
    }
    if (verdict.wrap != 0) return {Result::Kind::counterfeit, std::min(verdict.wrap, size)};
    if (verdict.firstLost != none) return {Result::Kind::counterfeit, verdict.keptBefore};
    return {};
}

} // namespace CapacityProbe
