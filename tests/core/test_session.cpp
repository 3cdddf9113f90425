// Opening a drive, and the summary, days, JSON export and keys of an open handle.
#include "drive_fixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <optional>

namespace {

// Checks what a caller sees of a drive's statistics: which copy is opened, and what the summary,
// day list, JSON text and key functions return for it. Most tests build a state in memory, encode
// it under the fixture's key, write it as stats.db or stats.bak and open the drive. Handles are
// held in a unique_ptr that calls pv_close, so they are closed even when an assertion ends a test
// early. The key must be on the drive before opening, or pv_open fails.
struct Closer {
    void operator()(pv_drive* d) const { pv_close(d); }
};
using Handle = std::unique_ptr<pv_drive, Closer>;

// Puts the days in slots 0, 1, 2 and so on in the order given, including entries with day 0. Three
// days leave ring_count and ring_head both at 3, with the head on the next free slot.
std::unique_ptr<pv_stats_state> state_with_days(std::initializer_list<pv_day> days) {
    auto s = std::make_unique<pv_stats_state>();
    statsdb_reset(s.get());
    for (const pv_day& d : days) s->days[s->ring_count++] = d;
    s->ring_head = s->ring_count;
    return s;
}

// err starts at 1, so PV_OK must really have been written by pv_open. The returned handle may be
// empty after a failure, which is why callers assert it again.
Handle open_ok(const DriveFixture& drive) {
    int32_t err = 1;
    Handle h(pv_open(drive.root().c_str(), &err));
    EXPECT_EQ(err, PV_OK);
    EXPECT_TRUE(h);
    return h;
}

// Asks for the length first and then fetches the text. The length leaves out the terminating zero,
// so the buffer is one larger and is cut back afterwards.
std::string json(const pv_drive* h) {
    int32_t len = pv_export_json(h, nullptr, 0);
    std::string text(static_cast<size_t>(len) + 1, '\0');
    EXPECT_EQ(pv_export_json(h, text.data(), len + 1), len);
    text.resize(static_cast<size_t>(len));
    return text;
}

} // namespace

// A copy with extra bytes counts as absent, while an empty, short, damaged or foreign one counts
// as present but unreadable. One unreadable copy is enough for PV_E_UNREADABLE; PV_E_NO_STATS
// needs both to be absent or oversized.
TEST(Open, Failures) {
    struct Case {
        const char* what;
        bool key;
        std::optional<Bytes> db, bak; // none: no such file
        int32_t want;
    };
    DriveFixture sample;
    Bytes valid = encode(*state_with_days({}), sample.key(), 1);
    Bytes damaged = valid;
    // A single flipped bit, with the size left correct, so the record can only be refused for its
    // content.
    damaged[100] ^= 1;
    Bytes oversized = valid;
    oversized.push_back(0);
    // A well-formed record made with different keys: it has the right size but must not open under
    // this drive's key.
    Bytes foreign = encode(*state_with_days({}), sample_key(0x77), 1);
    const Case cases[] = {
        {"no key", false, valid, valid, PV_E_NOT_DRIVE},
        {"no stats", true, std::nullopt, std::nullopt, PV_E_NO_STATS},
        {"both oversized", true, oversized, oversized, PV_E_NO_STATS},
        {"oversized and missing", true, oversized, std::nullopt, PV_E_NO_STATS},
        {"empty db only", true, Bytes(), std::nullopt, PV_E_UNREADABLE},
        {"short db only", true, Bytes(valid.begin(), valid.end() - 1), std::nullopt,
         PV_E_UNREADABLE},
        {"both damaged", true, damaged, damaged, PV_E_UNREADABLE},
        {"another drive's records", true, foreign, foreign, PV_E_UNREADABLE},
        {"oversized db, damaged bak", true, oversized, damaged, PV_E_UNREADABLE},
    };
    for (const Case& c : cases) {
        DriveFixture drive;
        if (c.key) drive.write_key();
        if (c.db) drive.write("stats.db", *c.db);
        if (c.bak) drive.write("stats.bak", *c.bak);
        int32_t err = 1;
        EXPECT_EQ(pv_open(drive.root().c_str(), &err), nullptr) << c.what;
        EXPECT_EQ(err, c.want) << c.what;
        // The error pointer is optional; the call fails the same way without it.
        EXPECT_EQ(pv_open(drive.root().c_str(), nullptr), nullptr) << c.what;
    }
    int32_t err = 1;
    EXPECT_EQ(pv_open(nullptr, &err), nullptr);
    EXPECT_EQ(err, PV_E_BAD_ARGUMENT);
    pv_close(nullptr);
}

// The valid copy with the higher sequence number wins, and on a tie the main copy does. Source is
// 0 for stats.db and 1 for stats.bak. The both flag needs two valid copies, so a damaged or
// oversized one clears it. Here -3 stands for a copy one byte too long.
TEST(Open, WhichCopyWasChosen) {
    struct Case {
        const char* what;
        int db_seq, bak_seq; // -1: no file, -2: damaged
        uint32_t seq;
        int32_t source, both;
    };
    const Case cases[] = {
        {"backup only", -1, 4, 4, 1, 0},      {"equal seq", 6, 6, 6, 0, 1},
        {"newer backup", 7, 8, 8, 1, 1},      {"newer main", 9, 8, 9, 0, 1},
        {"damaged main", -2, 2, 2, 1, 0},     {"main only", 3, -1, 3, 0, 0},
        {"oversized backup", 3, -3, 3, 0, 0},
    };
    for (const Case& c : cases) {
        DriveFixture drive;
        drive.write_key();
        auto put = [&](const char* name, int seq) {
            if (seq == -1) return;
            // The negative markers are not sequence numbers, so those records are encoded with 1
            // and then spoiled.
            Bytes r = encode(*state_with_days({}), drive.key(), seq < 0 ? 1 : uint32_t(seq));
            if (seq == -2) r[12000] ^= 4;
            if (seq == -3) r.push_back(0);
            drive.write(name, r);
        };
        put("stats.db", c.db_seq);
        put("stats.bak", c.bak_seq);
        Handle h = open_ok(drive);
        ASSERT_TRUE(h) << c.what;
        pv_summary s;
        ASSERT_EQ(pv_summary_get(h.get(), &s), PV_OK);
        EXPECT_EQ(s.seq, c.seq) << c.what;
        EXPECT_EQ(s.source, c.source) << c.what;
        EXPECT_EQ(s.both_copies_valid, c.both) << c.what;
    }
}

TEST(Summary, CopiesTheChosenRecord) {
    DriveFixture drive;
    drive.write_key();
    // Three slots are in use but the middle one has day 0, so the summary must report a day_count
    // of 2.
    auto state = state_with_days({{300, 1, 2}, {0, 9, 9}, {100, 3, 4}});
    state->sessions = 1;
    state->write_secs = 2;
    state->longest_secs = 3;
    // One word over a full page, so the page count has to come out as 2.
    state->words = 251;
    state->chars = 5;
    state->sentences = 6;
    state->newlines = 7;
    state->saves = 8;
    state->created = 9;
    state->streak_cur = 10;
    state->streak_best = 11;
    state->days_written = 12;
    state->first_day = 100;
    state->last_day = 300;
    uint8_t tag[32];
    // Encoded directly, because the test needs the tag that statsdb_encode returns, to compare
    // with chain_tag. The 77 is the sequence number.
    Bytes record(STATSDB_RECORD_SIZE);
    statsdb_encode(state.get(), drive.key().enc_key, drive.key().mac_key, drive.key().drive_id, 77,
                   record.data(), tag);
    drive.write("stats.bak", record);
    Handle h = open_ok(drive);
    ASSERT_TRUE(h);

    pv_summary s;
    // Fills the struct with ones, so a field the call does not set reads as 4294967295 and fails
    // the comparison.
    std::memset(&s, 0xff, sizeof s);
    ASSERT_EQ(pv_summary_get(h.get(), &s), PV_OK);
    // Same order as got below: the 2 after 9 is the page count, 77 is the sequence number and the
    // last 2 is the number of days.
    const uint32_t want[] = {1, 2, 3, 251, 5, 6, 7, 8, 9, 2, 10, 11, 12, 100, 300, 77, 2};
    const uint32_t got[] = {s.sessions,   s.write_secs,  s.longest_secs, s.words,     s.chars,
                            s.sentences,  s.newlines,    s.saves,        s.created,   s.pages,
                            s.streak_cur, s.streak_best, s.days_written, s.first_day, s.last_day,
                            s.seq,        s.day_count};
    for (size_t i = 0; i < std::size(want); i++) EXPECT_EQ(got[i], want[i]) << "field " << i;
    EXPECT_EQ(0, std::memcmp(s.drive_id, drive.key().drive_id, 16));
    EXPECT_EQ(0, std::memcmp(s.chain_tag, tag, 32));
    EXPECT_EQ(s.source, 1);
    EXPECT_EQ(s.both_copies_valid, 0);

    EXPECT_EQ(pv_summary_get(nullptr, &s), PV_E_BAD_ARGUMENT);
    EXPECT_EQ(pv_summary_get(h.get(), nullptr), PV_E_BAD_ARGUMENT);
}

// At UINT32_MAX the exact quotient is 17179869.18, so 17179870 pages. Adding 249 in 32 bits before
// dividing would wrap around to 248 and give 0.
TEST(Summary, PagesOf250WordsRoundedUp) {
    const std::pair<uint32_t, uint32_t> table[] = {
        {0, 0}, {1, 1}, {250, 1}, {251, 2}, {500, 2}, {UINT32_MAX, 17179870},
    };
    for (auto [words, pages] : table) {
        DriveFixture drive;
        drive.write_key();
        auto state = state_with_days({});
        state->words = words;
        drive.write_stats("stats.db", *state, 1);
        Handle h = open_ok(drive);
        ASSERT_TRUE(h);
        pv_summary s;
        pv_summary_get(h.get(), &s);
        EXPECT_EQ(s.pages, pages) << words;
    }
}

TEST(Days, SortedWithoutEmptySlotsAndCappedByTheCaller) {
    DriveFixture drive;
    drive.write_key();
    // Written out of order, with empty slots among the used ones and one past ring_count.
    auto state = state_with_days({{300, 30, 3},
                                  {100, 10, 1},
                                  {0, 5, 5},
                                  {900, 90, 9},
                                  {200, 20, 2},
                                  {0, 0, 0},
                                  {700, 70, 7},
                                  {500, 50, 5},
                                  {400, 40, 4},
                                  {800, 80, 8},
                                  {600, 60, 6},
                                  {1000, 1, 1}});
    // The used slots are 0 to 11. Day 50 would sort first if this one were read.
    state->days[12] = {50, 1, 1}; // not in use
    drive.write_stats("stats.db", *state, 1);
    Handle h = open_ok(drive);
    ASSERT_TRUE(h);

    pv_day days[16];
    ASSERT_EQ(pv_days_get(h.get(), days, 16), 10);
    for (int i = 0; i < 10; i++) {
        EXPECT_EQ(days[i].day, uint32_t(100 * (i + 1)));
        // The tenth day, 1000, was given 1 word and breaks the pattern, so its word count is not
        // compared.
        if (i < 9) {
            EXPECT_EQ(days[i].words, uint32_t(10 * (i + 1)));
        }
    }
    pv_day three[3];
    // The cap applies after sorting: the result is the earliest three days, 100 to 300, and not
    // the first three slots, which hold 300, 100 and an empty one.
    EXPECT_EQ(pv_days_get(h.get(), three, 3), 3);
    EXPECT_EQ(three[0].day, 100u);
    EXPECT_EQ(three[2].day, 300u);
    // A capacity of 0 is valid and returns 0, the number of days copied, not the number available.
    EXPECT_EQ(pv_days_get(h.get(), days, 0), 0);
    EXPECT_EQ(pv_days_get(h.get(), days, -1), PV_E_BAD_ARGUMENT);
    EXPECT_EQ(pv_days_get(h.get(), nullptr, 3), PV_E_BAD_ARGUMENT);
    EXPECT_EQ(pv_days_get(nullptr, days, 3), PV_E_BAD_ARGUMENT);
}

// Compares the whole text, so field order, spacing and number format are all fixed here. The days
// come out by date and without the empty slot: day 1 as 1980-01-01, then day 16146 as 2024-03-15.
TEST(Export, ExactText) {
    DriveFixture drive;
    drive.write_key();
    auto state = state_with_days({{16146, 700, 1100}, {1, 5, 6}, {0, 9, 9}});
    state->sessions = 4;
    state->write_secs = 5000;
    state->longest_secs = 1800;
    // The largest 32-bit value, like the sequence number 4000000000 below, lies above 2147483647
    // and would print as negative if treated as signed.
    state->words = 4294967295u;
    state->chars = 20;
    state->sentences = 3;
    state->newlines = 2;
    state->saves = 1;
    state->created = 0;
    state->streak_cur = 1;
    state->streak_best = 2;
    state->days_written = 3;
    uint8_t tag[32];
    Bytes record(STATSDB_RECORD_SIZE);
    statsdb_encode(state.get(), drive.key().enc_key, drive.key().mac_key, drive.key().drive_id,
                   4000000000u, record.data(), tag);
    drive.write("stats.bak", record);
    Handle h = open_ok(drive);
    ASSERT_TRUE(h);

    // 32 bytes make 64 digits plus the terminator.
    char tag_hex[65];
    bytes_to_hex(tag, 32, tag_hex);
    std::string want =
        std::string("{\"format\":2,\"drive_id\":\"000102030405060708090a0b0c0d0e0f\","
                    "\"seq\":4000000000,\"chain_tag\":\"") +
        tag_hex +
        "\",\"source\":\"stats.bak\",\"counters\":{\"sessions\":4,\"write_secs\":5000,"
        "\"longest_secs\":1800,\"words\":4294967295,\"chars\":20,\"sentences\":3,"
        "\"newlines\":2,\"saves\":1,\"created\":0},\"device_streak\":{\"current\":1,"
        "\"best\":2,\"days_written\":3},\"days\":[{\"date\":\"1980-01-01\",\"words\":5,"
        "\"secs\":6},{\"date\":\"2024-03-15\",\"words\":700,\"secs\":1100}]}";
    EXPECT_EQ(json(h.get()), want);
}

TEST(Export, NoDaysAndTheMainCopy) {
    DriveFixture drive;
    drive.write_key();
    // Sequence number 0 is accepted like any other and is exported as 0.
    drive.write_stats("stats.db", *state_with_days({}), 0);
    Handle h = open_ok(drive);
    ASSERT_TRUE(h);
    std::string text = json(h.get());
    EXPECT_NE(text.find(",\"seq\":0,"), std::string::npos);
    EXPECT_NE(text.find("\"source\":\"stats.db\""), std::string::npos);
    const std::string tail = "\"device_streak\":{\"current\":0,\"best\":0,\"days_written\":0},"
                             "\"days\":[]}";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

// The return value is the full length whatever the capacity, so a caller can spot a cut text by
// comparing the two.
TEST(Export, LengthQueryAndShortBuffers) {
    DriveFixture drive;
    drive.write_key();
    drive.write_stats("stats.db", *state_with_days({{5, 1, 1}, {6, 2, 2}}), 3);
    Handle h = open_ok(drive);
    ASSERT_TRUE(h);
    std::string full = json(h.get());
    int32_t len = static_cast<int32_t>(full.size());

    EXPECT_EQ(pv_export_json(h.get(), nullptr, 0), len);
    EXPECT_EQ(pv_export_json(h.get(), nullptr, 50), len);
    // Must stay larger than len + 1, since the loop also looks at the byte just past the largest
    // capacity.
    char buf[512];
    std::memset(buf, '#', sizeof buf);
    // With capacity 0 there is no room even for the terminator, so the first byte must stay
    // untouched.
    EXPECT_EQ(pv_export_json(h.get(), buf, 0), len);
    EXPECT_EQ(buf[0], '#');
    for (int32_t cap : {1, 10, 100, len, len + 1}) {
        std::memset(buf, '#', sizeof buf);
        EXPECT_EQ(pv_export_json(h.get(), buf, cap), len) << cap;
        // One byte of the capacity goes to the terminator: capacity 10 keeps 9 characters, len
        // loses the last one, and only len + 1 holds everything.
        size_t kept = static_cast<size_t>(std::min(len, cap - 1));
        EXPECT_EQ(std::string(buf), full.substr(0, kept)) << cap;
        EXPECT_EQ(buf[cap], '#') << "wrote past the capacity " << cap;
    }
    EXPECT_EQ(pv_export_json(nullptr, buf, 10), PV_E_BAD_ARGUMENT);
    EXPECT_EQ(pv_export_json(h.get(), buf, -1), PV_E_BAD_ARGUMENT);
}

TEST(Keys, HexAndUploadKey) {
    DriveFixture drive;
    drive.write_key();
    drive.write_stats("stats.db", *state_with_days({}), 1);
    Handle h = open_ok(drive);
    ASSERT_TRUE(h);

    // Two digits per byte plus a terminator: 16 bytes need 33 chars and 32 bytes need 65.
    char id[33], upload[65];
    ASSERT_EQ(pv_drive_id_hex(h.get(), id), PV_OK);
    EXPECT_STREQ(id, "000102030405060708090a0b0c0d0e0f");
    ASSERT_EQ(pv_upload_key_hex(h.get(), upload), PV_OK);
    EXPECT_STREQ(upload, "505152535455565758595a5b5c5d5e5f606162636465666768696a6b6c6d6e6f");
    // The raw 32 bytes, not text, so they are compared by length and not as a string.
    const uint8_t* key = pv_upload_key(h.get());
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(0, std::memcmp(key, drive.key().upload_key, 32));

    EXPECT_EQ(pv_drive_id_hex(nullptr, id), PV_E_BAD_ARGUMENT);
    EXPECT_EQ(pv_drive_id_hex(h.get(), nullptr), PV_E_BAD_ARGUMENT);
    EXPECT_EQ(pv_upload_key_hex(nullptr, upload), PV_E_BAD_ARGUMENT);
    EXPECT_EQ(pv_upload_key_hex(h.get(), nullptr), PV_E_BAD_ARGUMENT);
    EXPECT_EQ(pv_upload_key(nullptr), nullptr);
}

// The export cuts nothing short on a full log of far-apart days.
TEST(Export, FullLog) {
    DriveFixture drive;
    drive.write_key();
    auto state = state_with_days({});
    // The last day is 1 + 1023 * 4000000 = 4092000001, which still fits 32 bits. Such days have
    // years in the millions, so the dates are much longer than the usual ten characters and the
    // text grows accordingly.
    for (uint32_t i = 0; i < 1024; i++) statsdb_note_day(state.get(), 1 + i * 4000000, i, i);
    drive.write_stats("stats.db", *state, 1);
    Handle h = open_ok(drive);
    ASSERT_TRUE(h);
    pv_summary s;
    pv_summary_get(h.get(), &s);
    EXPECT_EQ(s.day_count, 1024u);
    std::string text = json(h.get());
    EXPECT_EQ(text.back(), '}');
    // The first day noted has 0 words and 0 seconds but a real day number, so it still counts as a
    // day and is exported.
    EXPECT_NE(text.find("{\"date\":\"1980-01-01\",\"words\":0,\"secs\":0},"), std::string::npos);
}
