// pv-writer against real block devices: loop devices over sparse files, as root. Each test
// skips cleanly where loop devices cannot be made.
#include "Confine.h"
#include "FakeStick.h"
#include "GzipFile.h"
#include "LoopDevice.h"
#include "Promptly.h"
#include "WriterProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sys/stat.h>

namespace {

const std::string sampleImage = std::string(PV_SAMPLE_IMAGES) + "/uefi_exfat.img.gz";

// Fills the device with a pattern, so a test can tell what the writer touched.
void paint(const LoopDevice& loop, size_t bytes) {
    std::ofstream(loop.path(), std::ios::binary) << std::string(bytes, '\x5a');
}

// Every whole sector after the image's last one is as painted or one of the capacity probe's
// marker sectors; the first offending place otherwise.
std::optional<size_t> touchedBeyond(const LoopDevice& loop, size_t end) {
    const std::string all = loop.read(64 << 20);
    const std::string painted(512, '\x5a');
    for (size_t at = (end + 511) / 512 * 512; at + 512 <= all.size(); at += 512)
        if (all.compare(at, 512, painted) != 0 && all.compare(at, 8, "PVPROBE1") != 0) return at;
    return std::nullopt;
}

struct Progress {
    uint64_t written, total;
};

// The "P" reports of the write, or with 'V' those of the read-back.
std::vector<Progress> progressOf(const WriterRun& run, char kind = 'P') {
    const std::string format = std::string(1, kind) + " %llu %llu";
    std::vector<Progress> reports;
    for (const std::string& line : run.lines) {
        unsigned long long w = 0, t = 0;
        if (std::sscanf(line.c_str(), format.c_str(), &w, &t) == 2) reports.push_back({w, t});
    }
    return reports;
}

TEST(WriterOnLoopDevice, WritesTheImageAndReadsItBack) {
    SKIP_WITHOUT_LOOP_DEVICES();
    const std::string odd = imageLikeBytes((3 << 20) + 100, 9); // a tail shorter than a block
    TempFile oddImage(gzipMember(odd));
    TempFile members(gzipMember(odd.substr(0, 1 << 20)) + gzipMember(odd.substr(1 << 20)));
    struct Case {
        const char* what;
        std::string image;
        uint64_t total;
    } cases[] = {
        {"sample image with its size sidecar", sampleImage, 48u << 20},
        {"odd size, total from the trailer", oddImage.path(), odd.size()},
        {"several members, total estimated", members.path(), 0},
    };
    for (const Case& c : cases) {
        LoopDevice loop;
        ASSERT_TRUE(loop.ok());
        paint(loop, 64 << 20);
        const WriterRun run = runWriter({c.image, loop.path()});
        const std::string expected = gunzip(c.image);

        ASSERT_FALSE(run.lines.empty()) << c.what;
        EXPECT_EQ(run.lines.front(), "HELLO pv-writer") << c.what;
        EXPECT_EQ(run.lines.back(), "DONE") << c.what;
        EXPECT_EQ(run.exitStatus, 0) << c.what;
        EXPECT_TRUE(loop.read(expected.size()) == expected) << c.what;
        EXPECT_EQ(touchedBeyond(loop, expected.size()), std::nullopt)
            << c.what << ": beyond the image, only the capacity probe's markers are written";

        const std::vector<Progress> reports = progressOf(run);
        ASSERT_FALSE(reports.empty()) << c.what;
        uint64_t before = 0;
        for (const Progress& p : reports) {
            EXPECT_GE(p.total, p.written) << c.what;
            EXPECT_GE(p.written, before) << c.what;
            if (c.total) {
                EXPECT_EQ(p.total, c.total) << c.what;
            }
            before = p.written;
        }
        EXPECT_EQ(reports.back().written, expected.size()) << c.what;
        EXPECT_EQ(reports.back().total, expected.size()) << c.what;

        // The read-back reports follow the write's and end with everything checked.
        const std::vector<Progress> checks = progressOf(run, 'V');
        ASSERT_FALSE(checks.empty()) << c.what;
        before = 0;
        for (const Progress& v : checks) {
            EXPECT_EQ(v.total, expected.size()) << c.what;
            EXPECT_GE(v.written, before) << c.what;
            before = v.written;
        }
        EXPECT_EQ(checks.back().written, expected.size()) << c.what;
        EXPECT_EQ(run.lines[run.lines.size() - 2],
                  "V " + std::to_string(expected.size()) + " " + std::to_string(expected.size()))
            << c.what << ": the last report before DONE";
    }
}

TEST(WriterOnLoopDevice, RefusesWhatItMustNotWrite) {
    SKIP_WITHOUT_LOOP_DEVICES();
    LoopDevice plain, readOnly({64 << 20, true, false}), partitioned({64 << 20, false, true});
    ASSERT_TRUE(plain.ok() && readOnly.ok() && partitioned.ok());
    TempFile notGzip("plain bytes, not a gzip file");

    struct Case {
        const char* what;
        std::string image, device, error;
    } cases[] = {
        {"a regular file", sampleImage, notGzip.path(),
         notGzip.path() + " is not a disk (not a block device)."},
        {"a partition", sampleImage, partitioned.partition(),
         partitioned.partition() + " is a partition, not a whole disk."},
        {"a read-only disk", sampleImage, readOnly.path(),
         "Permission denied: " + readOnly.path() + " is write-protected."},
        {"an image that is not gzip", notGzip.path(), plain.path(),
         "The image is not a gzip file."},
        {"a missing image", notGzip.folder() + "/missing.img.gz", plain.path(),
         "The image cannot be opened: No such file or directory."},
        {"a missing device", sampleImage, "/dev/pv-no-such-disk",
         "/dev/pv-no-such-disk cannot be found: No such file or directory."},
    };
    for (const Case& c : cases) {
        const WriterRun run = runWriter({c.image, c.device});
        EXPECT_EQ(run.lastError(), c.error) << c.what;
        EXPECT_EQ(run.exitStatus, 1) << c.what;
        EXPECT_FALSE(run.has("DONE")) << c.what;
    }
}

// Four little-endian bytes at the end of a file: where a gzip trailer keeps the size.
std::string withSizeField(std::string file, uint32_t size) {
    for (int i = 0; i < 4; i++) file[file.size() - 4 + i] = char(size >> (8 * i));
    return file;
}

const std::string partial = " The drive now holds part of an image and must be written again.";

TEST(WriterOnLoopDevice, TellsABadImageFromOneTooLarge) {
    SKIP_WITHOUT_LOOP_DEVICES();
    const std::string data = imageLikeBytes(8 << 20, 3);
    const std::string whole = gzipMember(data);
    // Both end in bytes that read as a 100 MiB trailer: more than the 64 MiB drive, and
    // plausible for the file's size.
    TempFile cut(withSizeField(whole.substr(0, whole.size() / 2), 100u << 20));
    TempFile garbage(withSizeField(whole + "left over by a tool", 100u << 20));
    TempFile empty(gzipMember(""));
    TempFile tiny(gzipMember(std::string(511, 'x')));
    TempFile byteTooMany(gzipMember(std::string(4096, 'x')));
    std::ofstream(byteTooMany.path() + ".size") << ((64 << 20) + 1) << "\n";

    struct Case {
        const char* what;
        std::string image, error;
        bool touches;
    } cases[] = {
        {"a cut image", cut.path(),
         "The image is damaged or incomplete: it ends too early (the file is cut short)." + partial,
         true},
        {"garbage after the last member", garbage.path(),
         "The image is damaged or incomplete: there is unexpected data after its end." + partial,
         true},
        {"an empty image", empty.path(),
         "The image is empty: it holds less than one 512-byte sector.", false},
        {"less than a sector", tiny.path(),
         "The image is empty: it holds less than one 512-byte sector.", false},
        {"one byte too large, by its size file", byteTooMany.path(),
         "The image (67108865 bytes) is larger than the drive (67108864 bytes).", false},
    };
    for (const Case& c : cases) {
        LoopDevice loop;
        ASSERT_TRUE(loop.ok());
        paint(loop, 1 << 20);
        const WriterRun run = runWriter({c.image, loop.path()});
        EXPECT_EQ(run.lastError(), c.error) << c.what;
        EXPECT_EQ(run.exitStatus, 1) << c.what;
        EXPECT_FALSE(run.has("DONE")) << c.what;
        if (!c.touches) {
            EXPECT_EQ(loop.read(1 << 20), std::string(1 << 20, '\x5a')) << c.what;
        }
    }
}

TEST(WriterOnLoopDevice, RefusesADiskWithAMountedVolume) {
    SKIP_WITHOUT_LOOP_DEVICES();
    LoopDevice disk({64 << 20, false, true});
    ASSERT_TRUE(disk.ok());
    if (!disk.mountPartition()) GTEST_SKIP() << "this kernel cannot mount ext4";
    // Found before the exclusive open, so the message says which volume to unmount.
    const WriterRun run = runWriter({sampleImage, disk.path()});
    EXPECT_EQ(run.lastError(),
              disk.path() + " has a mounted volume (" + disk.mountPoint() + "); unmount it first.");
    EXPECT_EQ(run.exitStatus, 1);
}

TEST(WriterOnLoopDevice, StopsWhenItsParentGoesAway) {
    SKIP_WITHOUT_LOOP_DEVICES();
    // 1 GiB of zeros in 64 members: quick to make, long enough to be cut off.
    const std::string member = gzipMember(std::string(16 << 20, '\0'));
    std::string image;
    for (int i = 0; i < 64; i++) image += member;
    TempFile big(image);
    LoopDevice loop({(1ull << 30) + (1 << 20), false, false});
    ASSERT_TRUE(loop.ok());

    const WriterRun run = runWriter({big.path(), loop.path()}, [](const std::string& line) {
        return line.rfind("P ", 0) != 0;
    });
    EXPECT_EQ(run.exitStatus, 3);
    EXPECT_FALSE(run.has("DONE"));
    const std::vector<Progress> reports = progressOf(run);
    ASSERT_FALSE(reports.empty());
    EXPECT_LT(reports.back().written, 1ull << 30);
}

// Counterfeit sticks in user space under a loop device: the writer finds what each really keeps
// before it writes any of the image, and writes a sound one.
TEST(WriterOnFakeStick, RefusesACounterfeitBeforeWritingTheImage) {
    SKIP_WITHOUT_FAKE_STICKS();
    constexpr uint64_t MiB = 1 << 20;
    using Fault = FakeStick::Fault;
    const struct {
        const char* what;
        uint64_t real;
        Fault fault;
        const char* keeps;
    } cases[] = {
        {"wraps at a power of two", 128 * MiB, Fault::wrap, "134 MB"},
        {"wraps at an odd size", 100 * MiB + 3584, Fault::wrap, "104 MB"},
        {"drops past a power of two", 64 * MiB, Fault::drop, "66 MB"},
        {"drops past an odd size", 150'000'128, Fault::drop, "149 MB"},
    };
    for (const auto& c : cases) {
        FakeStick stick(256 * MiB, c.real, c.fault);
        ASSERT_TRUE(stick.ok()) << c.what;
        const WriterRun run = runWriter({sampleImage, stick.device()});
        EXPECT_EQ(run.lastError(), std::string("This drive claims 268 MB but keeps only about ") +
                                       c.keeps +
                                       "; anything written past that is lost. It is counterfeit "
                                       "or failing: use another drive.")
            << c.what;
        EXPECT_EQ(run.exitStatus, 1) << c.what;
        EXPECT_FALSE(run.has("DONE")) << c.what;
        EXPECT_TRUE(progressOf(run, 'P').empty()) << c.what << ": nothing of the image is written";
        EXPECT_FALSE(progressOf(run, 'C').empty()) << c.what;
    }

    FakeStick sound(256 * MiB, 256 * MiB, Fault::sound);
    ASSERT_TRUE(sound.ok());
    const WriterRun run = runWriter({sampleImage, sound.device()});
    EXPECT_EQ(run.lines.back(), "DONE");
    const std::vector<Progress> probe = progressOf(run, 'C');
    ASSERT_FALSE(probe.empty());
    EXPECT_EQ(probe.back().written, probe.back().total);
    EXPECT_LE(probe.back().total, 2 * 64 * MiB) << "the probe writes 64 MiB at the most";
    const auto firstOf = [&](const char* prefix) {
        for (size_t i = 0; i < run.lines.size(); i++)
            if (run.lines[i].rfind(prefix, 0) == 0) return i;
        return run.lines.size();
    };
    EXPECT_LT(firstOf("C "), firstOf("P ")) << "the probe comes before the write";
}

// The image is checked before any device is looked at, so no disk is needed here. A FIFO named
// as the image must not hold the writer up; a link is not followed.
TEST(Writer, RefusesAnImageThatIsNotARegularFile) {
    TempFile image(gzipMember("x"));
    const std::string fifo = image.folder() + "/fifo.img.gz",
                      link = image.folder() + "/link.img.gz";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink(image.path(), link);
    struct Case {
        std::string image, error;
    } cases[] = {
        {fifo, "The image is not a file."},
        {image.folder(), "The image is not a file."},
        {link, "The image cannot be opened: Too many levels of symbolic links."},
    };
    for (const Case& c : cases) {
        WriterRun run;
        EXPECT_TRUE(returnsPromptly(
            [&] {
                run = runWriter({c.image, "/dev/pv-no-such-disk"});
            },
            {fifo}))
            << c.image;
        EXPECT_EQ(run.lastError(), c.error) << c.image;
        EXPECT_EQ(run.exitStatus, 1) << c.image;
    }
}

TEST(WriterOnLoopDevice, SaysTheDriveChangedSizeWhenItShrinks) {
    SKIP_WITHOUT_LOOP_DEVICES();
    // 512 MiB of zeros in 32 members, onto a drive that shrinks to 16 MiB once writing began, or
    // once its last byte is written (the last "P" line): what fails then (a write or the
    // read-back) is explained by the change, in the words of the write or of the read-back.
    const std::string member = gzipMember(std::string(16 << 20, '\0'));
    std::string image;
    for (int i = 0; i < 32; i++) image += member;
    TempFile big(image);
    const std::string all = std::to_string(512 << 20);
    struct Case {
        std::string when, during;
    } cases[] = {
        {"P ", "during the write"},
        {"P " + all + " " + all, "while what was written was being checked"},
    };
    for (const Case& c : cases) {
        LoopDevice loop({(512ull << 20) + (1 << 20), false, false});
        ASSERT_TRUE(loop.ok());
        bool shrunk = false;
        const WriterRun run = runWriter({big.path(), loop.path()}, [&](const std::string& line) {
            if (!shrunk && line.rfind(c.when, 0) == 0) {
                shrunk = true;
                shell("truncate -s 16M " + loop.backingFile() + " && losetup -c " + loop.path());
            }
            return true;
        });
        // Writes already in flight may lengthen the backing file again before losetup reads
        // it, so the new size is whatever the kernel saw, below the old one.
        const std::string before = "The drive changed size " + c.during + ", from 513 MB to ";
        const std::string error = run.lastError();
        ASSERT_EQ(error.rfind(before, 0), 0u) << error;
        unsigned now = 0;
        char rest[256] = {};
        ASSERT_EQ(std::sscanf(error.c_str() + before.size(), "%u MB %255[^\n]", &now, rest), 2)
            << error;
        EXPECT_LT(now, 513u) << error;
        EXPECT_EQ(std::string(rest), "(did it reset, or lose its card?)." + partial);
        EXPECT_EQ(run.exitStatus, 1) << c.during;
        EXPECT_FALSE(run.has("DONE")) << c.during;
    }
}

// A writer built with a hook that tries, once confined, to open a file and to start a program:
// both are refused, and the write goes on to its end.
TEST(WriterOnLoopDevice, ConfinedItOpensNothingYetWritesAndVerifies) {
    SKIP_WITHOUT_LOOP_DEVICES();
    if (!confinedBuild) GTEST_SKIP() << "a sanitizer build is not confined";
    LoopDevice loop;
    ASSERT_TRUE(loop.ok());
    const WriterRun run = runWriter({sampleImage, loop.path()}, {}, {PV_WRITER_PROBE, {}});
    std::map<std::string, std::pair<int, int>> probes; // what: result, errno
    for (const std::string& line : run.lines) {
        char what[32];
        int result = 0, error = 0;
        if (std::sscanf(line.c_str(), "PROBE %31s %d %d", what, &result, &error) == 3)
            probes[what] = {result, error};
    }
    ASSERT_EQ(probes.count("open"), 1u);
    ASSERT_EQ(probes.count("execve"), 1u);
    EXPECT_EQ(probes["open"].first, -1);
    EXPECT_TRUE(probes["open"].second == EACCES || probes["open"].second == EPERM);
    EXPECT_EQ(probes["execve"].first, -1);
    EXPECT_EQ(run.lines.back(), "DONE") << run.lastError();
    EXPECT_EQ(run.exitStatus, 0);
    const std::string expected = gunzip(sampleImage);
    EXPECT_TRUE(loop.read(expected.size()) == expected);
}

TEST(Writer, SaysWhyItStopsWhenStartedWithoutAParent) {
    // By hand, with standard input at its end: nothing is opened, and standard error says why.
    std::string out;
    const int status = shell(
        std::string("(") + PV_WRITER + " " + sampleImage + " /dev/null </dev/null 2>&1)", &out);
    EXPECT_EQ(status, 3);
    EXPECT_NE(out.find("standard input is at its end"), std::string::npos) << out;
    EXPECT_EQ(out.find("ERR"), std::string::npos) << out;
}

TEST(Writer, NeedsExactlyTwoArguments) {
    for (const auto& arguments :
         std::vector<std::vector<std::string>>{{}, {"a"}, {"a", "b", "c"}}) {
        const WriterRun run = runWriter(arguments);
        EXPECT_EQ(run.lastError(), "usage: pv-writer IMAGE DEVICE");
        EXPECT_EQ(run.exitStatus, 2);
    }
}

} // namespace
