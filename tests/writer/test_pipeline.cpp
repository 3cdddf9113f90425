// The write and the read-back driven directly on a loop device: every piece written is read back
// and compared, the read-back reports from the start upwards, and a drive that did not keep a
// byte fails with where it lies.
#include "GzipFile.h"
#include "Inflater.h"
#include "LoopDevice.h"
#include "Pipeline.h"
#include "Target.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

struct Written {
    bool ok = false;
    WriteResult result;
};

Written writeOnto(Target& target, const std::string& image, Stop& stop) {
    TempFile file(gzipMember(image));
    const int fd = ::open(file.path().c_str(), O_RDONLY | O_CLOEXEC);
    const auto inflater = makeInflater(fd);
    Written w;
    w.ok = writeImage(
        *inflater, target, stop, [](uint64_t) {}, w.result);
    ::close(fd);
    return w;
}

// Changes one byte on the device behind the writer's back, bypassing the page cache as the
// read-back does.
void spoil(const std::string& device, uint64_t offset) {
    const int fd = ::open(device.c_str(), O_RDWR | O_DIRECT | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    void* block = nullptr;
    ASSERT_EQ(::posix_memalign(&block, 4096, 4096), 0);
    const off_t at = off_t(offset / 4096 * 4096);
    ASSERT_EQ(::pread(fd, block, 4096, at), 4096);
    static_cast<uint8_t*>(block)[offset % 4096] ^= 0x01;
    ASSERT_EQ(::pwrite(fd, block, 4096, at), 4096);
    std::free(block);
    ::close(fd);
}

} // namespace

TEST(Pipeline, ReadsBackEveryPieceAndFindsTheOneTheDriveDidNotKeep) {
    SKIP_WITHOUT_LOOP_DEVICES();
    // Several buffers' worth of pieces, the last of both shorter, and shorter than a block.
    const std::string image = imageLikeBytes(19 * pieceSize + pieceSize / 2 + 100, 5);
    const int64_t last = int64_t(image.size()) - 1;
    struct Case {
        const char* what;
        int64_t spoiledAt; // -1: nothing spoiled
    } cases[] = {
        {"intact", -1},
        {"first byte", 0},
        {"inside a piece of a later buffer", 13 * int64_t(pieceSize) + 12345},
        {"last byte", last},
    };
    for (const Case& c : cases) {
        LoopDevice loop;
        ASSERT_TRUE(loop.ok());
        Target target;
        std::string why;
        ASSERT_TRUE(target.open(loop.path(), 0, std::nullopt, why)) << why;
        Stop stop;
        const Written w = writeOnto(target, image, stop);
        ASSERT_TRUE(w.ok) << stop.message();
        ASSERT_EQ(w.result.written, image.size());
        ASSERT_EQ(w.result.pieces.size(), 20u);
        ASSERT_EQ(target.flush(), 0);
        if (c.spoiledAt >= 0) spoil(loop.path(), uint64_t(c.spoiledAt));

        std::vector<uint64_t> reports;
        const bool intact =
            readBack(target, w.result, stop, [&](uint64_t n) { reports.push_back(n); });
        EXPECT_EQ(intact, c.spoiledAt < 0) << c.what;
        if (intact) {
            ASSERT_FALSE(reports.empty());
            EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
            EXPECT_EQ(reports.back(), image.size()); // once, at the end
            EXPECT_EQ(std::count(reports.begin(), reports.end(), image.size()), 1);
            EXPECT_EQ(loop.read(image.size()), image);
        } else {
            const uint64_t piece = uint64_t(c.spoiledAt) / pieceSize * pieceSize;
            const std::string where = "Verification failed at " + std::to_string(piece / 1048576) +
                                      " MB: the drive did not keep what was written.";
            EXPECT_EQ(stop.message().rfind(where, 0), 0u) << c.what << ": " << stop.message();
            for (uint64_t n : reports) EXPECT_LE(n, piece);
        }
    }
}

TEST(Pipeline, RefusesAReadBackWithoutTheDigestsOfWhatWasWritten) {
    SKIP_WITHOUT_LOOP_DEVICES();
    LoopDevice loop;
    ASSERT_TRUE(loop.ok());
    Target target;
    std::string why;
    ASSERT_TRUE(target.open(loop.path(), 0, std::nullopt, why)) << why;
    Stop stop;
    WriteResult claimed;
    claimed.written = pieceSize + 1; // two pieces, no digests
    EXPECT_FALSE(readBack(target, claimed, stop, [](uint64_t) {}));
    EXPECT_TRUE(stop.stopped());
}
