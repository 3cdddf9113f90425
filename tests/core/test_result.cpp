// Result texts, the day calendar, FAT dates, hex helpers, the path and file helpers and the
// random source.
#include "drive_fixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/stat.h>

namespace {

// Checks the small helpers under the drive code: error texts, conversions between day numbers and
// dates, hex, path joining, whole-file reads and writes, and random bytes. Calendar tests go both
// ways, packing a date into FAT's 16 bits to get a day number and turning that number back into a
// date. Outputs are often filled with a marker first, so that a value left unwritten or wrongly
// touched shows up. The random tests drive the fill loop with a scripted source kept in two
// globals, which must be reset before each case.
uint16_t fat_date(int year, int month, int mday) {
    return static_cast<uint16_t>((year - 1980) << 9 | month << 5 | mday);
}

struct Ymd {
    int32_t year, month, mday;
    bool operator==(const Ymd&) const = default;
};

// Starts from -1 in each field, so a field that the call leaves unwritten cannot pass for the
// zeros expected for day 0.
Ymd ymd(uint32_t day) {
    Ymd d{-1, -1, -1};
    pv_day_to_ymd(day, &d.year, &d.month, &d.mday);
    return d;
}

} // namespace

// Beyond the known codes 0 to -8, the table tries the neighbours on both sides, -9 and 1, and the
// two ends of the int32 range.
TEST(StrError, EveryCodeAndUnknownOnes) {
    const std::pair<int32_t, const char*> table[] = {
        {0, "OK"},
        {-1, "bad argument"},
        {-2, "could not read or write the drive"},
        {-3, "not a Penvale drive"},
        {-4, "no statistics have been written yet"},
        {-5, "the statistics database could not be read"},
        {-6, "this drive already has a key"},
        {-7, "the system random number generator failed"},
        {-8, "buffer too small"},
        {-9, "unknown error"},
        {1, "unknown error"},
        {INT32_MIN, "unknown error"},
        {INT32_MAX, "unknown error"},
    };
    for (auto [code, text] : table) EXPECT_STREQ(pv_strerror(code), text) << code;
}

// Day 1 is 1 January 1980. 1980 is a leap year, so its last day is 366 and 1981 starts at 367; 400
// years hold 146097 days, which puts 1 January 2380 at day 146098.
TEST(Calendar, KnownDays) {
    const std::pair<uint32_t, Ymd> table[] = {
        {1, {1980, 1, 1}},        {60, {1980, 2, 29}},    {61, {1980, 3, 1}},
        {366, {1980, 12, 31}},    {367, {1981, 1, 1}},    {16146, {2024, 3, 15}},
        {146097, {2379, 12, 31}}, {146098, {2380, 1, 1}}, // one whole 400-year cycle on
    };
    for (auto [day, want] : table) EXPECT_EQ(ymd(day), want) << day;
    EXPECT_EQ(ymd(0), (Ymd{0, 0, 0}));
    pv_day_to_ymd(16146, nullptr, nullptr, nullptr); // every out-pointer is optional
}

// 4294967295 days are about 11.76 million years, so the year needs far more than 16 bits.
TEST(Calendar, LargestDayIsQuickAndValid) {
    Ymd d = ymd(UINT32_MAX);
    EXPECT_GT(d.year, 11000000);
    EXPECT_GE(d.month, 1);
    EXPECT_LE(d.month, 12);
    EXPECT_GE(d.mday, 1);
    EXPECT_LE(d.mday, 31);
}

// Every date FAT can hold maps to the day after the previous one, both ways.
TEST(Calendar, FatDatesAndDayNumbersAgreeFrom1980To2107) {
    // The largest year FAT can hold: 2107 - 1980 = 127 fills the seven year bits. This is day
    // 46751, from 128 * 365 days plus 31 leap days, as 2100 has none.
    uint32_t last = statsdb_fatdate_to_day(fat_date(2107, 12, 31));
    for (uint32_t day = 1; day <= last; day++) {
        Ymd d = ymd(day);
        // ASSERT ends the loop at the first mismatch, which would otherwise tend to repeat for the
        // days after it.
        ASSERT_EQ(statsdb_fatdate_to_day(fat_date(d.year, d.month, d.mday)), day)
            << d.year << "-" << d.month << "-" << d.mday;
    }
    EXPECT_EQ(ymd(last), (Ymd{2107, 12, 31}));
    EXPECT_EQ(ymd(last + 1), (Ymd{2108, 1, 1}));
}

TEST(Calendar, FatDateEdges) {
    EXPECT_EQ(statsdb_fatdate_to_day(fat_date(1980, 1, 1)), 1u);
    // 2100 is a common year: 1 March follows 28 February.
    uint32_t march1 = statsdb_fatdate_to_day(fat_date(2100, 3, 1));
    EXPECT_EQ(march1, statsdb_fatdate_to_day(fat_date(2100, 2, 28)) + 1);
    EXPECT_EQ(ymd(march1), (Ymd{2100, 3, 1}));
    // The day of month is not checked against the month: 30 February runs into March.
    EXPECT_EQ(statsdb_fatdate_to_day(fat_date(2023, 2, 30)),
              statsdb_fatdate_to_day(fat_date(2023, 3, 2)));
    // Month 13 still fits the four month bits, so it does not spill into the year. A month outside
    // 1 to 12 and day 0 both give 0, which is not a valid day number.
    EXPECT_EQ(statsdb_fatdate_to_day(fat_date(2024, 13, 1)), 0u);
    EXPECT_EQ(statsdb_fatdate_to_day(fat_date(2024, 0, 1)), 0u);
    EXPECT_EQ(statsdb_fatdate_to_day(fat_date(2024, 5, 0)), 0u);
}

// The output always has 16 digits, in lower case and padded with zeros, so the buffer needs 17
// chars with the terminator.
TEST(Hex, SixteenDigitsOut) {
    char out[17];
    u64_to_hex16(255, out);
    EXPECT_STREQ(out, "00000000000000ff");
    u64_to_hex16(0xfedcba9876543210ULL, out);
    EXPECT_STREQ(out, "fedcba9876543210");
    u64_to_hex16(0, out);
    EXPECT_STREQ(out, "0000000000000000");
}

TEST(Hex, SixteenDigitsIn) {
    const std::pair<const char*, uint64_t> good[] = {
        {"00000000000000FF", 255},
        {"00000000000000ffzz-anything", 255}, // nothing after the sixteenth is examined
        {"FEDCBA9876543210", 0xfedcba9876543210ULL},
        {"fEdCbA9876543210", 0xfedcba9876543210ULL},
        {"ffffffffffffffff", UINT64_MAX},
    };
    for (auto [text, want] : good) {
        uint64_t v = 0;
        EXPECT_EQ(hex16_to_u64(text, &v), 0) << text;
        EXPECT_EQ(v, want) << text;
    }
    // Too few digits, a wrong character in the middle or at the end, a sign and a 0x prefix. The C
    // library's strtoull would accept the last two, but here each of the 16 places must be a hex
    // digit.
    const char* bad[] = {"000000000000000",  "",
                         "0000000g00000000", "000000000000000 ",
                         "-000000000000001", "0x00000000000000"};
    for (const char* text : bad) {
        // A marker value: a failed parse must leave the caller's variable as it was.
        uint64_t v = 0x1234;
        EXPECT_EQ(hex16_to_u64(text, &v), -1) << text;
        EXPECT_EQ(v, 0x1234u) << "output touched for " << text;
    }
}

TEST(Hex, Bytes) {
    const uint8_t bytes[] = {0x00, 0x0f, 0xa5, 0xff};
    char out[9];
    bytes_to_hex(bytes, sizeof bytes, out);
    EXPECT_STREQ(out, "000fa5ff");
    // Zero bytes still write the terminator, which replaces the text left from the call before.
    bytes_to_hex(bytes, 0, out);
    EXPECT_STREQ(out, "");
}

// Slashes and backslashes at the end of the base are stripped in any mix, then one slash is added.
// A base made only of separators, or an empty one, leaves just that slash before the name.
TEST(Join, Table) {
    const char* table[][3] = {
        {"/media/deck", "stats.db", "/media/deck/stats.db"},
        {"/media/deck///", "stats.db", "/media/deck/stats.db"},
        {"/media/deck\\/\\", "x", "/media/deck/x"},
        {"", "stats.db", "/stats.db"},
        {"///\\", "stats.db", "/stats.db"},
        {"/", ".pv/drive.key", "/.pv/drive.key"},
    };
    for (auto& row : table) {
        char out[1024];
        join(out, row[0], row[1]);
        EXPECT_STREQ(out, row[2]) << row[0];
    }
}

TEST(Join, CutsAt1023Bytes) {
    std::string base(2000, 'a');
    char out[1024];
    // Fills the buffer so that the terminating zero at index 1023 has to come from join. The base
    // alone is longer than the room, so nothing of the name is left.
    std::memset(out, 'x', sizeof out);
    join(out, base.c_str(), "name");
    EXPECT_EQ(std::strlen(out), 1023u);
    EXPECT_EQ(std::string(out), std::string(1023, 'a'));
}

TEST(ReadFile, SizesAndFailures) {
    TempDir dir;
    write_bytes(dir.file("exact"), Bytes(8, 0x41));
    write_bytes(dir.file("short"), Bytes(5, 0x42));
    write_bytes(dir.file("long"), Bytes(9, 0x43));
    write_bytes(dir.file("empty"), Bytes());
    uint8_t buf[8];
    EXPECT_EQ(read_file(dir.file("exact").c_str(), buf, 8), 8);
    EXPECT_EQ(buf[7], 0x41);
    EXPECT_EQ(read_file(dir.file("short").c_str(), buf, 8), 5);
    EXPECT_EQ(buf[4], 0x42);
    // A file one byte larger than the buffer is an error and not a cut-off read, so a caller never
    // takes part of a file for the whole. An empty file gives 0 and stays distinct from a missing
    // one.
    EXPECT_EQ(read_file(dir.file("long").c_str(), buf, 8), -1);
    EXPECT_EQ(read_file(dir.file("empty").c_str(), buf, 8), 0);
    EXPECT_EQ(read_file(dir.file("missing").c_str(), buf, 8), -1);
    EXPECT_EQ(read_file(dir.str().c_str(), buf, 8), -1); // a folder
}

TEST(WriteFile, ReplacesAndCreatesOwnerOnly) {
    TempDir dir;
    std::string path = dir.file("f");
    // Longer than the new content, so any old bytes left past the third would show.
    write_bytes(path, Bytes(100, 0xee));
    const uint8_t data[] = {1, 2, 3};
    ASSERT_EQ(write_file(path.c_str(), data, sizeof data), 0);
    EXPECT_EQ(read_bytes(path), (Bytes{1, 2, 3}));

    std::string fresh = dir.file("fresh");
    ASSERT_EQ(write_file(fresh.c_str(), data, sizeof data), 0);
    struct stat st;
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    EXPECT_EQ(write_file(dir.file("no/such/folder").c_str(), data, sizeof data), -1);
    // On Linux, writes to /dev/full fail for lack of space; systems without that device skip the
    // check.
    if (std::filesystem::exists("/dev/full")) {
        EXPECT_EQ(write_file("/dev/full", data, sizeof data), -1); // the flush fails
    }
}

TEST(Random, FillsTheBuffer) {
    uint8_t a[64] = {}, b[64] = {}, zero[64] = {};
    ASSERT_EQ(pv_random_bytes(a, sizeof a), 0);
    ASSERT_EQ(pv_random_bytes(b, sizeof b), 0);
    // The chance of 64 random bytes being all zero, or equal to the other 64, is 1 in 2^512, so
    // these checks do not fail by luck.
    EXPECT_NE(std::memcmp(a, zero, sizeof a), 0);
    EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
    EXPECT_EQ(pv_random_bytes(a, 0), 0);
    EXPECT_EQ(pv_random_bytes(nullptr, 16), -1);
}

// Scripted sources for random_fill: each call takes the next step; a step > 0 yields that many
// bytes of 0xaa, 0 yields nothing, and a negative step fails with errno = -step.
namespace {

// The source receives only a buffer and a count, so its script has to reach it through globals.
std::vector<long> g_steps;
size_t g_step;

// A script that has run out reports EIO, so a call too many fails the test case instead of reading
// past the vector.
long scripted_source(void* buf, size_t count) {
    long step = g_step < g_steps.size() ? g_steps[g_step++] : -EIO;
    if (step < 0) {
        errno = static_cast<int>(-step);
        return -1;
    }
    // A step never yields more than was asked for, so the buffer cannot be overrun by the script.
    size_t n = std::min(static_cast<size_t>(step), count);
    std::memset(buf, 0xaa, n);
    return static_cast<long>(n);
}

} // namespace

TEST(Random, RetriesInterruptionsAndShortReadsOrZeroesEverything) {
    struct Case {
        std::vector<long> steps;
        int want;
    };
    // In the second case 10 + 5 + 17 = 32 bytes arrive across three interruptions, and each read
    // has to continue where the last one stopped.
    const Case cases[] = {
        {{32}, 0},        {{-EINTR, 10, -EINTR, -EINTR, 5, 17}, 0},
        {{10, -EIO}, -1}, // part-way failure: nothing random may stay behind
        {{10, 0}, -1},    // a source that stops giving is a failure, not a hang
        {{-ENOSYS}, -1},
    };
    for (const Case& c : cases) {
        g_steps = c.steps;
        g_step = 0;
        uint8_t buf[32];
        // 0x55 is neither the source's 0xaa nor zero, so a byte the call never wrote is noticed.
        // Even a failure on the first read must zero the whole buffer.
        std::memset(buf, 0x55, sizeof buf);
        EXPECT_EQ(random_fill(buf, sizeof buf, scripted_source), c.want);
        uint8_t want_byte = c.want == 0 ? 0xaa : 0x00;
        for (uint8_t byte : buf) ASSERT_EQ(byte, want_byte);
    }
}
