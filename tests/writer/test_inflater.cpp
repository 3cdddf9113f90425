// The writer's gzip reader, with each engine: members, padding, damage, and reads of any size.
#include "GzipFile.h"
#include "Inflater.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <unistd.h>

namespace {

using Factory = std::function<std::unique_ptr<Inflater>(int)>;

// Puts each decompression engine through the same good and damaged files and expects the same
// bytes and the same error texts. An Engine pairs a name for the test output with a factory that
// takes an open descriptor; engines() lists the usable ones and the fixture's inflate drives
// whichever is the current parameter. Damaged input shows up as the text <failed> plus the
// reader's message.
struct Engine {
    const char* name;
    Factory make;
};

// GoogleTest finds this by argument type when it prints a parameter; without it the struct would
// appear as raw bytes.
void PrintTo(const Engine& engine, std::ostream* out) {
    *out << engine.name;
}

class InflaterTest : public ::testing::TestWithParam<Engine> {
protected:
    // Inflates the file in reads of `step` bytes; the error text when it fails.
    std::string inflate(const std::string& gz, size_t step, std::string* error = nullptr) {
        TempFile file(gz);
        const int fd = open(file.path().c_str(), O_RDONLY);
        auto inflater = GetParam().make(fd);
        std::string out, buf(step, '\0');
        for (;;) {
            // A negative count is a failure, a full buffer means go on, and anything shorter is
            // the end. With 3,000,000 bytes and reads of 65536, 45 full reads are followed by one
            // of 50,880. Data that fills the last buffer exactly needs one more read, which gives
            // 0.
            const ptrdiff_t n = inflater->fill(reinterpret_cast<uint8_t*>(buf.data()), step);
            if (n < 0) {
                EXPECT_LE(inflater->consumed(), gz.size()) << "no more taken in than there is";
                if (error) *error = inflater->error();
                // Replaces whatever was inflated before the failure, so partial output cannot pass
                // for a result.
                out = "<failed>";
                break;
            }
            out.append(buf.data(), static_cast<size_t>(n));
            if (static_cast<size_t>(n) < step) {
                EXPECT_EQ(inflater->fill(reinterpret_cast<uint8_t*>(buf.data()), step), 0)
                    << "nothing after the end";
                // Zero padding counts as consumed too: the 5000 zeros after a member must be
                // included here.
                EXPECT_EQ(inflater->consumed(), gz.size());
                break;
            }
        }
        close(fd);
        return out;
    }
};

TEST_P(InflaterTest, ReadsMembersAndPaddingInReadsOfAnySize) {
    const std::string a = imageLikeBytes(3'000'000, 1), b = imageLikeBytes(700'000, 2);
    struct Case {
        const char* what;
        std::string gz, expected;
    } cases[] = {
        {"one member", gzipMember(a), a},
        {"stored blocks", gzipMember(a, 0), a},
        {"several members, one of them empty", gzipMember(a) + gzipMember("") + gzipMember(b),
         a + b},
        {"zero padding after the last member", gzipMember(b) + std::string(5000, '\0'), b},
        {"an empty image", gzipMember(""), ""},
    };
    for (const Case& c : cases)
        for (size_t step : {size_t(1) << 22, size_t(65536), size_t(4097)})
            EXPECT_EQ(inflate(c.gz, step), c.expected) << c.what << ", reads of " << step;
}

TEST_P(InflaterTest, RefusesDamagedImagesInPlainWords) {
    // A member whose deflate data turns invalid before the file ends (found by fuzzing: an
    // engine's counters must not be used after it reports the error).
    static const char badCode[] = "\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff\x53\x56\x08\x4f\xcd\x49"
                                  "\xce\xcf\x4d\x55\x28\xc9\x57\x08\x48\xcd\x2b\x4b\xcc\x49\xe5\xe2"
                                  "\x0a\xc9\xc8\x2c\x56\x28\x2e\xc9\x4c\xce\x56\x00\x32\x12\x15\xca"
                                  "\x8b\x32\x4b\x32\xf3\xd2\x15\x72\x13\x7e\x32\xf3\x52\xf5\x33\xb8"
                                  "\x94\x47\xb5\x8d\x6a\x1b\xd5\x36\xaa\x0d\x59\x1b";
    const std::string data = imageLikeBytes(400'000, 3);
    const std::string good = gzipMember(data);
    std::string flipped = gzipMember(data, 0);
    // Flipping a single bit keeps the length the same, so the file still parses to its end.
    flipped[flipped.size() / 2] ^= 0x20; // inside a stored block: only the CRC can tell
    struct Case {
        const char* what;
        std::string gz, error;
    } cases[] = {
        {"cut short", good.substr(0, good.size() / 2), "it ends too early (the file is cut short)"},
        {"a changed byte", flipped, "its checksum does not match"},
        {"not gzip", data, "it is not a gzip file"},
        {"an empty file", "", "it is not a gzip file"},
        {"garbage after the end", good + "trailing", "there is unexpected data after its end"},
        {"garbage after padding", good + std::string(10, '\0') + "x",
         "there is unexpected data after its end"},
        {"a bad code in a short file", std::string(badCode, sizeof badCode - 1),
         "its compressed data is damaged"},
    };
    for (const Case& c : cases) {
        std::string error;
        // One read has room for more than the 400,000 bytes of data, so the first fill must report
        // the damage. A short count instead would look like a normal end.
        EXPECT_EQ(inflate(c.gz, 1 << 20, &error), "<failed>") << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
}

std::vector<Engine> engines() {
    std::vector<Engine> list{{"zlib", makeZlibInflater}};
    // Called with no real file, just to see whether the factory gives a reader; a null result
    // leaves the engine out of the list.
    if (makeIsalInflater(-1)) list.push_back({"isal", makeIsalInflater});
    return list;
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Engines, InflaterTest, ::testing::ValuesIn(engines()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
