// The total the writer reports: the sidecar, the gzip trailer when it can be the whole image,
// an extrapolation otherwise, and never less than what is already written.
#include "GzipFile.h"
#include "Promptly.h"
#include "TotalSize.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TotalSize totalOf(const TempFile& file) {
    const int fd = open(file.path().c_str(), O_RDONLY);
    const TotalSize total = TotalSize::of(file.path(), fd);
    close(fd);
    return total;
}

TEST(TotalSize, SidecarHoldsOneDecimalNumber) {
    struct Case {
        const char* text;
        bool ok;
        uint64_t size;
    } cases[] = {
        {"50331648\n", true, 50331648},
        {"7", true, 7},
        {"", false, 0},
        {"\n", false, 0},
        {"12a\n", false, 0},
        {"-1\n", false, 0},
        {" 12\n", false, 0},
        {"12\n\n", false, 0},
        {"99999999999999999999", false, 0},
    };
    for (const Case& c : cases) {
        uint64_t size = 0;
        EXPECT_EQ(TotalSize::parseSidecar(c.text, size), c.ok) << '"' << c.text << '"';
        if (c.ok) {
            EXPECT_EQ(size, c.size) << c.text;
        }
    }
}

TEST(TotalSize, SidecarWinsOverTheTrailer) {
    TempFile image(gzipMember(std::string(100000, 'x')));
    std::ofstream(image.path() + ".size") << "123456789\n";
    const TotalSize total = totalOf(image);
    EXPECT_EQ(total.source, TotalSize::Source::sidecar);
    EXPECT_EQ(total.size, 123456789u);
    EXPECT_EQ(total.atLeast(), 123456789u);
}

TEST(TotalSize, TrailerIsUsedOnlyWhenItCanBeTheWholeImage) {
    const std::string data = imageLikeBytes(2'000'000, 5);
    TempFile plain(gzipMember(data));
    EXPECT_EQ(totalOf(plain).source, TotalSize::Source::trailer);
    EXPECT_EQ(totalOf(plain).size, data.size());
    EXPECT_EQ(totalOf(plain).atLeast(), 0u) << "a trailer proves no size before the write";

    // bgzip ends with an empty member: its trailer says 0.
    TempFile members(gzipMember(data) + gzipMember(""));
    EXPECT_EQ(totalOf(members).source, TotalSize::Source::estimate);
    EXPECT_EQ(totalOf(members).atLeast(), 0u);

    // A cut file ends in arbitrary bytes, which may claim far more than deflate can produce.
    std::string cut = gzipMember(data).substr(0, 5000);
    cut.replace(cut.size() - 4, 4, "\xff\xff\xff\x7f");
    TempFile truncated(cut);
    EXPECT_EQ(totalOf(truncated).source, TotalSize::Source::estimate);
}

// Only a regular file beside the image is a sidecar: a FIFO there must not hold the writer up,
// and a link is not followed.
TEST(TotalSize, SidecarThatIsNotARegularFileIsNotRead) {
    const std::string data = imageLikeBytes(200'000, 3);
    TempFile image(gzipMember(data));
    TempFile elsewhere("123456789\n", "real.size");
    const std::string sidecar = image.path() + ".size";

    std::filesystem::create_symlink(elsewhere.path(), sidecar);
    EXPECT_EQ(totalOf(image).source, TotalSize::Source::trailer);
    std::filesystem::remove(sidecar);

    ASSERT_EQ(mkfifo(sidecar.c_str(), 0600), 0);
    TotalSize total;
    EXPECT_TRUE(returnsPromptly([&] { total = totalOf(image); }, {sidecar}));
    EXPECT_EQ(total.source, TotalSize::Source::trailer);
    EXPECT_EQ(total.size, data.size());
}

TEST(TotalSize, ReportIsNeverBelowWhatIsWritten) {
    TotalSize exact{TotalSize::Source::sidecar, 1000, 100};
    EXPECT_EQ(exact.report(10, 1), 1000u);
    EXPECT_EQ(exact.report(1500, 100), 1500u);

    TotalSize trailer{TotalSize::Source::trailer, 1000, 500};
    EXPECT_EQ(trailer.report(900, 400), 1000u);
    // Past the trailer (an image over 4 GiB): extrapolate from the compressed bytes read.
    EXPECT_EQ(trailer.report(2000, 250), 4000u);

    TotalSize estimate{TotalSize::Source::estimate, 0, 1000};
    EXPECT_EQ(estimate.report(0, 0), 1000u);
    EXPECT_EQ(estimate.report(3000, 100), 30000u);
    EXPECT_EQ(estimate.report(3000, 1000), 3000u);
    EXPECT_EQ(estimate.report(UINT64_MAX - 1, 1), UINT64_MAX);
}

} // namespace
