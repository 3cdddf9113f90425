// The bulk SHA-256 against the core's on random data of every awkward length, whole and in
// pieces, through a descriptor too, and on each of libcrypto's code paths for this processor.
#include "platform/Files.h"
#include "platform/Sha256.h"

#include <pv_core.h>

#include <gtest/gtest.h>

#include <QTemporaryFile>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

std::vector<uint8_t> randomBytes(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(size);
    for (uint8_t& b : bytes) b = uint8_t(random());
    return bytes;
}

Platform::Sha256Digest core(const std::vector<uint8_t>& bytes) {
    Platform::Sha256Digest digest{};
    pv_sha256(bytes.data(), bytes.size(), digest.data());
    return digest;
}

bool cpuHas(const std::string& flag) {
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string word; cpuinfo >> word;)
        if (word == flag) return true;
    return false;
}

std::string hex(const Platform::Sha256Digest& digest) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t b : digest) text += {digits[b >> 4], digits[b & 15]};
    return text;
}

// Around the block (64), the padding's last fit (55/56), the file reader's 64 KiB pieces and
// a large buffer.
const size_t awkwardLengths[] = {0,     1,      55,     56,     57,      63,      64,     65,
                                 119,   120,    127,    128,    129,     1000,    65535,  65536,
                                 65537, 131071, 131072, 131073, 4194303, 4194304, 4194305};

} // namespace

TEST(BulkSha256, MatchesTheCoreAtEveryAwkwardLength) {
    Platform::Sha256 reused; // finish() starts afresh: one object serves every case
    for (size_t length : awkwardLengths) {
        const std::vector<uint8_t> bytes = randomBytes(length, unsigned(length));
        const Platform::Sha256Digest expected = core(bytes);
        EXPECT_EQ(Platform::Sha256::of(bytes.data(), bytes.size()), expected) << length;

        // In uneven pieces that cross block boundaries, with empty pieces between.
        size_t at = 0;
        for (size_t piece = 1; at < length; piece = piece * 3 + 1) {
            const size_t n = std::min(piece, length - at);
            reused.add(bytes.data() + at, n);
            reused.add(nullptr, 0);
            at += n;
        }
        EXPECT_EQ(reused.finish(), expected) << length;
    }
}

TEST(BulkSha256, ManyAtOnceMatchTheCore) {
    // The SHA extensions masked on a processor with AVX2: eight messages go side by side.
    const char* mask = std::getenv("OPENSSL_ia32cap");
    if (mask && std::string(mask) == ":~0x20000000" && cpuHas("avx2")) {
        EXPECT_TRUE(Platform::sha256Route().eightLanes);
    }
    // Whole groups of eight and the ones left over, each message different, every length
    // around the last block's room for the bit count.
    for (size_t count : {size_t(1), size_t(8), size_t(9), size_t(17)}) {
        for (size_t size : {size_t(0), size_t(1), size_t(55), size_t(56), size_t(63), size_t(64),
                            size_t(65), size_t(119), size_t(120), size_t(1000), size_t(524288)}) {
            std::vector<std::vector<uint8_t>> messages;
            std::vector<const uint8_t*> pointers;
            for (size_t i = 0; i < count; i++) {
                messages.push_back(randomBytes(size, unsigned(size * 31 + i)));
                pointers.push_back(messages.back().data());
            }
            std::vector<Platform::Sha256Digest> digests(count);
            Platform::sha256Each(pointers.data(), count, size, digests.data());
            for (size_t i = 0; i < count; i++)
                EXPECT_EQ(digests[i], core(messages[i])) << count << " x " << size << " #" << i;
        }
    }
}

TEST(BulkSha256, FingerprintsADescriptorFromItsPositionToTheEnd) {
    for (size_t length : {size_t(0), size_t(65535), size_t(65536), size_t(65537), size_t(200001)}) {
        const std::vector<uint8_t> bytes = randomBytes(length + 10, unsigned(length) + 1);
        QTemporaryFile file;
        ASSERT_TRUE(file.open());
        ASSERT_EQ(file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())),
                  qint64(bytes.size()));
        ASSERT_TRUE(file.flush());
        ASSERT_EQ(::lseek(file.handle(), 10, SEEK_SET), 10);
        const std::vector<uint8_t> tail(bytes.begin() + 10, bytes.end());
        EXPECT_EQ(Platform::sha256Of(file.handle(), Platform::ReadFrom::disk),
                  QString::fromStdString(hex(core(tail))))
            << length;
    }
}

#if defined(__x86_64__)
// libcrypto reads its processor features once, at start, and lets OPENSSL_ia32cap take some
// away, and the bulk routine follows: each masked run takes another code path (no SHA
// extensions, eight messages at a time with AVX2; nor AVX2; nor AVX; nor SSSE3, the plain integer
// code) on the same machine.
TEST(BulkSha256, MatchesTheCoreOnEveryCodePathOfThisProcessor) {
    if (std::getenv("OPENSSL_ia32cap")) GTEST_SKIP() << "already a masked run";
    const char* masks[] = {":~0x20000000", ":~0x20000020", "~0x1000000000000000:~0x20000020",
                           "~0x1000020000000000:~0x20000020"};
    for (const char* mask : masks) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::setenv("OPENSSL_ia32cap", mask, 1);
            ::execl("/proc/self/exe", "sha256_tests",
                    "--gtest_filter=BulkSha256.MatchesTheCoreAtEveryAwkwardLength:BulkSha256."
                    "ManyAtOnceMatchTheCore",
                    nullptr);
            ::_exit(127);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << mask;
    }
}
#endif
