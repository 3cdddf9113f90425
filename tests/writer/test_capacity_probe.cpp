// The capacity probe against drives made up in memory: sound ones, and counterfeits that keep
// fewer bytes than they claim and drop or wrap what is written past them, at real sizes that are
// and are not powers of two.
#include "CapacityProbe.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <optional>

namespace {

using CapacityProbe::sectorSize;
constexpr uint64_t GiB = 1ull << 30, MiB = 1ull << 20;

// A drive that claims `claimed` bytes and keeps `real`. Past the real end a dropping drive
// forgets what is written and reads zeros; a wrapping one takes the place modulo the real size.
struct MadeUpDrive {
    enum class Fault { none, drop, wrap };
    // Both are meant to be multiples of sectorSize: a sector is placed by its first byte, so one
    // that straddles the real end would be kept whole.
    uint64_t claimed, real;
    Fault fault;
    // Keyed by the offset where a sector is kept. Only sectors that were written take memory, so a
    // drive claiming 2048 GiB costs no more than what the probe writes to it.
    std::map<uint64_t, std::array<uint8_t, sectorSize>> sectors;
    uint64_t written = 0;

    // Where the byte at a claimed offset ends up, or nothing when it is dropped. With 8 GiB real,
    // a wrapping drive puts offset 9 GiB at 1 GiB, over whatever was there.
    std::optional<uint64_t> place(uint64_t offset) const {
        if (fault == Fault::none || offset < real) return offset;
        if (fault == Fault::wrap) return offset % real;
        return std::nullopt;
    }

    // The callbacks hold a pointer to this drive, so it must outlive the Io made from it. They
    // return 0 for success.
    CapacityProbe::Io io() {
        return {
            [this](const uint8_t* data, uint64_t length, uint64_t offset) {
                // Counts what was sent, including what is then dropped or wrapped, since the
                // budget is about writing and not about keeping.
                written += length;
                // Places each sector by itself, because one transfer may cross the real end and be
                // kept only in part.
                for (uint64_t at = 0; at < length; at += sectorSize)
                    if (const auto p = place(offset + at))
                        std::memcpy(sectors[*p].data(), data + at, sectorSize);
                return 0;
            },
            [] { return 0; },
            [this](uint8_t* data, uint64_t length, uint64_t offset) {
                for (uint64_t at = 0; at < length; at += sectorSize) {
                    const auto p = place(offset + at);
                    // A dropped sector and one that was never written look the same to the reader:
                    // both give zeros.
                    const auto kept = p ? sectors.find(*p) : sectors.end();
                    if (kept != sectors.end())
                        std::memcpy(data + at, kept->second.data(), sectorSize);
                    else
                        std::memset(data + at, 0, sectorSize);
                }
                return 0;
            },
        };
    }
};

CapacityProbe::Result probe(MadeUpDrive& drive) {
    // A fixed nonce makes the runs repeatable; the callback that returns true lets the probe go on
    // to its end.
    const CapacityProbe::Nonce nonce{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    return CapacityProbe::probe(drive.claimed, drive.io(), nonce,
                                [](uint64_t, uint64_t) { return true; });
}

TEST(CapacityProbe, FindsWhatACounterfeitReallyKeeps) {
    using Fault = MadeUpDrive::Fault;
    const uint64_t stick64 = 62'008'590'336; // a "64 GB" stick's size: not a power of two
    const struct {
        const char* what;
        uint64_t claimed, real;
        Fault fault;
    } cases[] = {
        {"wraps at a power of two", 64 * GiB, 8 * GiB, Fault::wrap},
        {"wraps at an odd size", stick64, 7'751'073'792, Fault::wrap},
        {"wraps a sector short of its claim", stick64, stick64 - sectorSize, Fault::wrap},
        {"wraps inside the probe's first run", 64 * GiB, 3 * MiB + 5 * sectorSize, Fault::wrap},
        {"drops past a power of two", 64 * GiB, 16 * GiB, Fault::drop},
        {"drops past an odd size", stick64, 31'457'280'000 + 7 * sectorSize, Fault::drop},
        {"drops only its last megabyte", 32 * GiB, 32 * GiB - MiB, Fault::drop},
        {"a small card that wraps", 2 * GiB, 1'500'000'256, Fault::wrap},
    };
    for (const auto& c : cases) {
        MadeUpDrive drive{c.claimed, c.real, c.fault, {}};
        const auto result = probe(drive);
        ASSERT_EQ(result.kind, CapacityProbe::Result::Kind::counterfeit) << c.what;
        // The answer may fall short of the real size but must not pass it. A drop has to be found
        // to within 32 MiB: for 16 GiB real, anything from 16 GiB less 32 MiB up to 16 GiB will
        // do.
        EXPECT_LE(result.keeps, c.real) << c.what;
        if (c.fault == Fault::wrap)
            EXPECT_EQ(result.keeps, c.real) << c.what << ": the wrap names the size exactly";
        else
            EXPECT_GE(result.keeps + 32 * MiB, c.real) << c.what << ": within the spacing";
        EXPECT_LE(drive.written, CapacityProbe::budget) << c.what;
    }
}

TEST(CapacityProbe, PassesASoundDriveWithinItsBudget) {
    for (const uint64_t size :
         {64 * MiB, 2 * GiB, uint64_t(62'008'590'336), 256 * GiB, 2048 * GiB}) {
        // The size claimed is the size kept. The bytes the drive counted must equal what
        // probedBytes() foretells for that size, so the forecast and the probe cannot drift apart.
        MadeUpDrive drive{size, size, MadeUpDrive::Fault::none, {}};
        EXPECT_EQ(probe(drive).kind, CapacityProbe::Result::Kind::sound) << size;
        EXPECT_LE(drive.written, CapacityProbe::budget) << size;
        EXPECT_EQ(drive.written, CapacityProbe::probedBytes(size)) << size;
    }
}

TEST(CapacityProbe, ReportsFailedTransfersAndStops) {
    MadeUpDrive drive{1 * GiB, 1 * GiB, MadeUpDrive::Fault::none, {}};
    CapacityProbe::Io io = drive.io();
    // Writes still work and reads fail from the middle of the drive on, so the result must blame a
    // read, pass on its error number and name a place in the upper half.
    io.read = [](uint8_t*, uint64_t, uint64_t offset) { return offset >= 512 * MiB ? EIO : 0; };
    const CapacityProbe::Nonce nonce{};
    const auto failed =
        CapacityProbe::probe(1 * GiB, io, nonce, [](uint64_t, uint64_t) { return true; });
    EXPECT_EQ(failed.kind, CapacityProbe::Result::Kind::failed);
    EXPECT_EQ(failed.error, EIO);
    EXPECT_FALSE(failed.writing);
    EXPECT_GE(failed.at, 512 * MiB);

    uint64_t calls = 0;
    // The callback returns true twice and false on its third call, which must end the probe as
    // stopped rather than failed. The drive's own read is back in use here.
    const auto stopped = CapacityProbe::probe(1 * GiB, drive.io(), nonce,
                                              [&](uint64_t, uint64_t) { return ++calls < 3; });
    EXPECT_EQ(stopped.kind, CapacityProbe::Result::Kind::stopped);
}

TEST(CapacityProbe, MarkersAreThisRunsOnly) {
    const CapacityProbe::Nonce one{1}, other{2};
    std::array<uint8_t, 2 * sectorSize> block{};
    // Fills two sectors as if they lay at 1 MiB; each must name its own offset, not the start of
    // the block.
    CapacityProbe::fill(block.data(), block.size(), 1 * MiB, one);
    EXPECT_EQ(CapacityProbe::namedOffset(block.data(), one), 1 * MiB);
    EXPECT_EQ(CapacityProbe::namedOffset(block.data() + sectorSize, one), 1 * MiB + sectorSize);
    // UINT64_MAX means no marker of this run. If an old marker were accepted, a drive that drops
    // writes could pass with what an earlier probe left on it.
    EXPECT_EQ(CapacityProbe::namedOffset(block.data(), other), UINT64_MAX) << "an earlier run's";
    // One flipped bit in the first sector must make it unreadable as a marker, not turn it into a
    // wrong offset.
    block[100] ^= 1;
    EXPECT_EQ(CapacityProbe::namedOffset(block.data(), one), UINT64_MAX) << "a damaged sector";
}

} // namespace
