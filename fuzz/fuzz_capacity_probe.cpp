// The capacity probe's reading of a drive that answers with anything: the input decides, sector
// by sector, whether the drive gives back what was written there, what was written at another
// place, zeros, or bytes of the input's own. The verdict must be "sound" exactly when every
// sector read back names its own place, and a counterfeit never keeps more than it claims.
#include "CapacityProbe.h"
#include "fuzz_common.h"

#include <vector>

namespace {

constexpr uint64_t claimed = 64 << 10; // a run and a spacing of 4 blocks: small, so quick
constexpr uint64_t sector = CapacityProbe::sectorSize;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const CapacityProbe::Nonce nonce{7, 1, 7, 1};
    static std::vector<uint8_t> kept(claimed); // what was written, by place
    std::vector<uint64_t> places;
    size_t next = 0;
    const auto take = [&](size_t n) {
        const uint8_t* at = next + n <= size ? data + next : nullptr;
        next += n;
        return at;
    };
    bool allOwn = true;
    const CapacityProbe::Io io{
        [&](const uint8_t* bytes, uint64_t length, uint64_t offset) {
            std::memcpy(kept.data() + offset, bytes, length);
            for (uint64_t at = 0; at < length; at += sector) places.push_back(offset + at);
            return 0;
        },
        [] { return 0; },
        [&](uint8_t* bytes, uint64_t length, uint64_t offset) {
            for (uint64_t at = 0; at < length; at += sector) {
                uint8_t* out = bytes + at;
                const uint8_t* how = take(1);
                const uint8_t choice = how ? *how % 4 : 0;
                if (choice == 0) {
                    std::memcpy(out, kept.data() + offset + at, sector);
                } else if (choice == 1) {
                    const uint8_t* pick = take(2);
                    const uint64_t other =
                        places[pick ? (pick[0] | pick[1] << 8) % places.size() : 0];
                    std::memcpy(out, kept.data() + other, sector);
                } else if (choice == 2) {
                    std::memset(out, 0, sector);
                } else {
                    const uint8_t* raw = take(sector);
                    if (raw)
                        std::memcpy(out, raw, sector);
                    else
                        std::memset(out, 0xff, sector);
                }
                allOwn &= CapacityProbe::namedOffset(out, nonce) == offset + at;
            }
            return 0;
        },
    };
    const auto result =
        CapacityProbe::probe(claimed, io, nonce, [](uint64_t, uint64_t) { return true; });
    using Kind = CapacityProbe::Result::Kind;
    FUZZ_CHECK(result.kind == (allOwn ? Kind::sound : Kind::counterfeit));
    if (result.kind == Kind::counterfeit) FUZZ_CHECK(result.keeps <= claimed);
    return 0;
}
