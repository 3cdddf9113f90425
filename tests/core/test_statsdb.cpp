// The statistics record: layout (checked with libsodium), decoding failures, the choice between
// the two copies, ring repairs and noting days.
#include "drive_fixture.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <cstring>
#include <memory>
#include <optional>

namespace {

// 12 KiB states live on the heap so tables of them stay cheap.
std::unique_ptr<pv_stats_state> blank_state() {
    // make_unique value-initialises the struct before statsdb_reset sets the empty state.
    // same_state compares raw bytes, so states must not start from leftover heap contents.
    auto s = std::make_unique<pv_stats_state>();
    statsdb_reset(s.get());
    return s;
}

// The days agree with the counters: 16144 to 16146 are three consecutive days, which fits
// streak_cur 3, ring_count 3 and last_day 16146. marker goes into sessions, so a test holding
// several states can tell by that one field which of them it got back.
std::unique_ptr<pv_stats_state> sample_state(uint32_t marker = 11) {
    auto s = blank_state();
    s->sessions = marker;
    s->write_secs = 3600;
    s->longest_secs = 1200;
    s->words = 45000;
    s->chars = 250000;
    s->sentences = 3000;
    s->newlines = 900;
    s->saves = 77;
    s->created = 5;
    for (int i = 0; i < 32; i++) s->chain[i] = static_cast<uint8_t>(0xc0 + i);
    s->first_day = 16000;
    s->last_day = 16146;
    s->streak_cur = 3;
    s->streak_best = 9;
    s->days_written = 40;
    // ring_head is the slot the next new day goes into, not the newest entry: with slots 0 to 2
    // filled it is 3.
    s->ring_head = 3;
    s->ring_count = 3;
    s->days[0] = {16144, 500, 900};
    s->days[1] = {16145, 600, 1000};
    s->days[2] = {16146, 700, 1100};
    return s;
}

// Compares the whole struct, unused ring slots included, so a stray write anywhere in the 1024
// slots shows up as a difference.
bool same_state(const pv_stats_state& a, const pv_stats_state& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Recomputes the tag after a deliberate change, so only the check under test can object.
void retag(Bytes& record, const uint8_t mac_key[32]) {
    // The tag covers the first STATSDB_TAGGED_SIZE bytes, header and ciphertext alike, and is
    // stored directly after them. A test that edits a byte in that range must call this
    // afterwards, or decoding stops at the tag with -4.
    crypto_auth_hmacsha256_state st;
    crypto_auth_hmacsha256_init(&st, mac_key, 32);
    crypto_auth_hmacsha256_update(&st, record.data(), STATSDB_TAGGED_SIZE);
    crypto_auth_hmacsha256_final(&st, record.data() + STATSDB_TAGGED_SIZE);
}

// Passes null for the drive id, seq and tag, and by default for the state too. The decoder treats
// each output as optional and still runs its checks, so the return code alone is enough here.
int decode(const Bytes& record, const pv_drive_key& key, pv_stats_state* state = nullptr) {
    return statsdb_decode(record.data(), record.size(), key.enc_key, key.mac_key, state, nullptr,
                          nullptr, nullptr);
}

class StatsDb : public ::testing::Test {
protected:
    // sodium_init returns 0 the first time, 1 when the library is already set up and -1 on
    // failure, so anything from 0 up will do.
    static void SetUpTestSuite() { ASSERT_GE(sodium_init(), 0); }
    pv_drive_key key = sample_key(0x40);
};

} // namespace

// Decrypts with libsodium instead of statsdb_decode, because a mistake shared by encoder and
// decoder would survive a round trip. The offsets are part of the format: changing one makes
// existing records unreadable.
TEST_F(StatsDb, RecordLayoutMatchesAnIndependentDecryption) {
    auto state = sample_state();
    uint8_t tag[32];
    Bytes record(STATSDB_RECORD_SIZE);
    // The seq has four different bytes, so a swapped byte order cannot pass the le32 check at
    // offset 28.
    statsdb_encode(state.get(), key.enc_key, key.mac_key, key.drive_id, 0x01020304, record.data(),
                   tag);

    EXPECT_EQ(0, std::memcmp(record.data(), "PVSTATS\x02", 8));
    EXPECT_EQ(le16(&record[8]), 2);
    EXPECT_EQ(le16(&record[10]), 0);
    EXPECT_EQ(0, std::memcmp(&record[12], key.drive_id, 16));
    EXPECT_EQ(le32(&record[28]), 0x01020304u);
    EXPECT_EQ(0, std::memcmp(tag, &record[12428], 32));

    Bytes want_tag = record;
    // Retagging an intact copy must change nothing, which holds only if the encoder computed the
    // same HMAC over the same range.
    retag(want_tag, key.mac_key);
    EXPECT_EQ(want_tag, record);

    // The ciphertext starts after the 32-byte header and the 12-byte nonce. It is 12384 bytes
    // long: 96 bytes of counters plus 1024 ring slots of 12 bytes, which puts the tag at 44 +
    // 12384 = 12428.
    Bytes plain(record.begin() + 44, record.begin() + 12428);
    // The block counter starts at 1, not 0. Starting at 0 would shift the keystream by 64 bytes
    // and give garbage. Decrypting in place is fine for a stream cipher.
    crypto_stream_chacha20_ietf_xor_ic(plain.data(), plain.data(), plain.size(), &record[32], 1,
                                       key.enc_key);
    EXPECT_EQ(le32(&plain[0]), 11u);     // sessions
    EXPECT_EQ(le32(&plain[12]), 45000u); // words
    EXPECT_EQ(le32(&plain[32]), 5u);     // created
    EXPECT_EQ(0, std::memcmp(&plain[36], state->chain, 32));
    EXPECT_EQ(le32(&plain[68]), 16000u); // first_day
    EXPECT_EQ(le32(&plain[84]), 40u);    // days_written
    EXPECT_EQ(le32(&plain[92]), 3u);     // ring_count
    // Slot 2 begins at 96 + 2 * 12 = 120 and holds day, words and seconds as three 32-bit values.
    EXPECT_EQ(le32(&plain[96 + 24]), 16146u);
    EXPECT_EQ(le32(&plain[96 + 28]), 700u);
    EXPECT_EQ(le32(&plain[96 + 32]), 1100u);
}

// The nonce is derived, not random: equal seq and chain give an equal nonce. Two different
// plaintexts under the same key and nonce would share a keystream, so seq or chain has to change
// from one record to the next.
TEST_F(StatsDb, NonceFollowsSeqAndChain) {
    auto state = sample_state();
    Bytes a = encode(*state, key, 5), b = encode(*state, key, 5), c = encode(*state, key, 6);
    // One bit in the last chain byte is changed, so a derivation that used just the front of the
    // chain would fail here.
    state->chain[31] ^= 1;
    Bytes d = encode(*state, key, 5);
    auto nonce = [](const Bytes& r) { return Bytes(r.begin() + 32, r.begin() + 44); };
    EXPECT_EQ(nonce(a), nonce(b));
    EXPECT_NE(nonce(a), nonce(c));
    EXPECT_NE(nonce(a), nonce(d));
}

TEST_F(StatsDb, EncodeDecodeRoundTrip) {
    auto state = sample_state();
    uint8_t tag[32];
    Bytes record(STATSDB_RECORD_SIZE);
    statsdb_encode(state.get(), key.enc_key, key.mac_key, key.drive_id, 42, record.data(), tag);

    auto back = blank_state();
    uint8_t id[16], tag_back[32];
    uint32_t seq = 0;
    ASSERT_EQ(statsdb_decode(record.data(), record.size(), key.enc_key, key.mac_key, back.get(), id,
                             &seq, tag_back),
              0);
    EXPECT_TRUE(same_state(*back, *state));
    EXPECT_EQ(seq, 42u);
    EXPECT_EQ(0, std::memcmp(id, key.drive_id, 16));
    EXPECT_EQ(0, std::memcmp(tag_back, tag, 32));

    // The reader only checks what it needs; a longer buffer is the file reader's business.
    record.resize(STATSDB_RECORD_SIZE + 10);
    EXPECT_EQ(decode(record, key), 0);
}

TEST_F(StatsDb, DamagedRecordsAreRefusedAndOutputsStayUntouched) {
    Bytes good = encode(*sample_state(), key, 1);
    // The good record carries 11 sessions and out carries 999, so a decoder that filled the state
    // before finishing its checks would be noticed.
    auto out = sample_state(999);
    auto untouched = sample_state(999);
    uint8_t id[16] = {}, tag[32] = {};
    uint32_t seq = 12345;
    auto check = [&](const Bytes& record, int want, const std::string& what) {
        EXPECT_EQ(statsdb_decode(record.data(), record.size(), key.enc_key, key.mac_key, out.get(),
                                 id, &seq, tag),
                  want)
            << what;
        EXPECT_TRUE(same_state(*out, *untouched)) << what;
        EXPECT_EQ(seq, 12345u) << what;
    };

    check(Bytes(good.begin(), good.end() - 1), -1, "one byte short");
    check(Bytes(), -1, "empty");
    // One flipped bit: in the magic -2; in the version -3 when it becomes above 2; else the tag.
    for (size_t pos = 0; pos < good.size(); pos += (pos < 64 || pos >= 12420) ? 1 : 41) {
        Bytes bad = good;
        // The flipped bit moves with the position. At offset 8 it is bit 0, turning version 2 into
        // 3; at offset 9 it is bit 1, giving 0x0202 = 514. Both are above 2, hence -3.
        bad[pos] ^= static_cast<uint8_t>(1u << (pos % 8));
        // The codes reveal the order of the checks: size, magic, version, tag. A flipped magic or
        // version also breaks the tag, yet the earlier check decides the result.
        int want = -4;
        if (pos < 8)
            want = -2;
        else if ((pos == 8 || pos == 9) && le16(&bad[8]) > 2)
            want = -3;
        check(bad, want, "bit flipped at " + std::to_string(pos));
    }
    // An intact record under another drive's key gives the same -4 as a damaged one; the code
    // cannot tell the two apart.
    pv_drive_key other = sample_key(0x41);
    EXPECT_EQ(decode(good, other), -4);
}

TEST_F(StatsDb, VersionsUpToTwoAcceptedReservedIgnored) {
    Bytes good = encode(*sample_state(), key, 1);
    for (uint16_t version : {0, 1, 2, 3, 0xffff}) {
        Bytes record = good;
        put_le16(&record[8], version);
        // The version lies inside the tagged range. Without a new tag, versions 0 and 1 would fail
        // with -4 instead of being accepted.
        retag(record, key.mac_key);
        EXPECT_EQ(decode(record, key), version <= 2 ? 0 : -3) << version;
    }
    Bytes reserved = good;
    put_le16(&reserved[10], 0xbeef);
    retag(reserved, key.mac_key);
    auto state = blank_state();
    EXPECT_EQ(decode(reserved, key, state.get()), 0);
    EXPECT_TRUE(same_state(*state, *sample_state()));
}

TEST_F(StatsDb, OutOfRangeRingFieldsAreRepairedOnDecode) {
    // The two fields are repaired separately: a head of 1024 or more becomes 0, a count above 1024
    // becomes 1024. The second row holds the largest legal values, 1023 and 1024, which must pass
    // unchanged.
    struct Case {
        uint32_t head, count, want_head, want_count;
    };
    const Case cases[] = {
        {1024, 5000, 0, 1024},
        {1023, 1024, 1023, 1024},
        {0xffffffff, 1025, 0, 1024},
        {7, 0, 7, 0},
    };
    for (const Case& c : cases) {
        auto state = sample_state();
        state->ring_head = c.head;
        state->ring_count = c.count;
        auto back = blank_state();
        ASSERT_EQ(decode(encode(*state, key, 1), key, back.get()), 0);
        EXPECT_EQ(back->ring_head, c.want_head) << c.head;
        EXPECT_EQ(back->ring_count, c.want_count) << c.count;
        EXPECT_EQ(back->days[2].day, 16146u); // nothing else is touched
    }
}

// One copy of the pair: absent, damaged, or valid with a seq (its state marked with seq + 100).
struct Copy {
    enum Kind { absent, invalid, valid } kind;
    uint32_t seq = 0;
};

TEST_F(StatsDb, PickTakesTheNewestValidCopyMainOnATie) {
    // want is the return value: 1 for main, 2 for the backup, 0 for neither. flags has bit 0 set
    // when main is valid and bit 1 when the backup is, so two valid copies give 3 whichever one
    // wins.
    struct Case {
        Copy main, bak;
        int want, flags;
        uint32_t want_seq;
    };
    const Case cases[] = {
        {{Copy::valid, 7}, {Copy::valid, 8}, 2, 3, 8},
        {{Copy::valid, 8}, {Copy::valid, 8}, 1, 3, 8},
        {{Copy::valid, 9}, {Copy::valid, 8}, 1, 3, 9},
        {{Copy::invalid}, {Copy::valid, 1}, 2, 2, 1},
        {{Copy::absent}, {Copy::valid, 0}, 2, 2, 0},
        {{Copy::valid, 5}, {Copy::invalid}, 1, 1, 5},
        {{Copy::valid, 5}, {Copy::absent}, 1, 1, 5},
        {{Copy::invalid}, {Copy::invalid}, 0, 0, 0},
        {{Copy::absent}, {Copy::absent}, 0, 0, 0},
    };
    auto make = [&](const Copy& c) {
        if (c.kind == Copy::absent) return Bytes();
        // On the 8 against 8 tie both copies hold the same state and seq, so the return value is
        // what shows that main was taken.
        Bytes r = encode(*sample_state(c.seq + 100), key, c.seq);
        // Byte 5000 lies in the ciphertext, so the copy has the right size and header and fails at
        // the tag.
        if (c.kind == Copy::invalid) r[5000] ^= 0x10;
        return r;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "case want " << c.want << " seq " << c.want_seq);
        Bytes main = make(c.main), bak = make(c.bak);
        auto state = sample_state(999);
        uint32_t seq = 4242;
        uint8_t tag[32] = {};
        // Starts at -1 because flags is written even when neither copy is valid, unlike seq and
        // state, which then keep their old values.
        int flags = -1;
        int got = statsdb_pick(main.data(), main.size(), bak.data(), bak.size(), key.enc_key,
                               key.mac_key, state.get(), &seq, tag, &flags);
        EXPECT_EQ(got, c.want);
        EXPECT_EQ(flags, c.flags);
        if (c.want == 0) {
            EXPECT_EQ(seq, 4242u);
            EXPECT_EQ(state->sessions, 999u);
            continue;
        }
        const Bytes& chosen = c.want == 2 ? bak : main;
        EXPECT_EQ(seq, c.want_seq);
        EXPECT_EQ(state->sessions, c.want_seq + 100);
        EXPECT_EQ(0, std::memcmp(tag, &chosen[12428], 32));
    }
}

TEST_F(StatsDb, PickWithoutOutputs) {
    Bytes main = encode(*sample_state(), key, 3), bak = encode(*sample_state(), key, 4);
    EXPECT_EQ(statsdb_pick(main.data(), main.size(), bak.data(), bak.size(), key.enc_key,
                           key.mac_key, nullptr, nullptr, nullptr, nullptr),
              2);
    // A null buffer of length 0 counts as an absent copy.
    EXPECT_EQ(statsdb_pick(nullptr, 0, nullptr, 0, key.enc_key, key.mac_key, nullptr, nullptr,
                           nullptr, nullptr),
              0);
}

TEST(NoteDay, StreaksAndOutOfOrderDays) {
    auto s = blank_state();
    struct Step {
        uint32_t day;
        uint32_t cur, best, first, last, written, count;
    };
    // Day 103 follows a gap, so the streak restarts at 1 while the best stays 2. Day 50 lies
    // before last_day: it takes a slot, counts as written and moves first_day back, but leaves the
    // streak alone, so 104 still continues from 103.
    const Step steps[] = {
        {100, 1, 1, 100, 100, 1, 1}, {101, 2, 2, 100, 101, 2, 2}, {103, 1, 2, 100, 103, 3, 3},
        {50, 1, 2, 50, 103, 4, 4},   {104, 2, 2, 50, 104, 5, 5},  {105, 3, 3, 50, 105, 6, 6},
        {0, 3, 3, 50, 105, 6, 6}, // day 0 is ignored
    };
    for (const Step& st : steps) {
        statsdb_note_day(s.get(), st.day, 10, 20);
        EXPECT_EQ(s->streak_cur, st.cur) << st.day;
        EXPECT_EQ(s->streak_best, st.best) << st.day;
        EXPECT_EQ(s->first_day, st.first) << st.day;
        EXPECT_EQ(s->last_day, st.last) << st.day;
        EXPECT_EQ(s->days_written, st.written) << st.day;
        EXPECT_EQ(s->ring_count, st.count) << st.day;
    }
    // Slots follow the order of noting, not the calendar: day 50 was the fourth new day and sits
    // in slot 3.
    EXPECT_EQ(s->days[3].day, 50u);
}

TEST(NoteDay, SameDayTwiceAddsToOneSlot) {
    auto s = blank_state();
    statsdb_note_day(s.get(), 200, 100, 60);
    statsdb_note_day(s.get(), 201, 1, 1);
    // Day 200 is no longer the latest, so its slot has to be searched for. The amounts add up to
    // 100 + 50 words and 60 + 30 seconds.
    statsdb_note_day(s.get(), 200, 50, 30);
    EXPECT_EQ(s->ring_count, 2u);
    EXPECT_EQ(s->days_written, 2u);
    EXPECT_EQ(s->days[0].words, 150u);
    EXPECT_EQ(s->days[0].secs, 90u);
    EXPECT_EQ(s->streak_cur, 2u);
}

TEST(NoteDay, FullLogOverwritesTheOldestSlot) {
    auto s = blank_state();
    // Day 1024 fills the last slot and wraps the head to 0; day 1025 then overwrites slot 0 and
    // moves the head to 1. days_written and the streak are separate counters, so they go past
    // 1024.
    for (uint32_t day = 1; day <= 1025; day++) statsdb_note_day(s.get(), day, day, 1);
    EXPECT_EQ(s->ring_count, 1024u);
    EXPECT_EQ(s->days_written, 1025u);
    EXPECT_EQ(s->ring_head, 1u);
    EXPECT_EQ(s->days[0].day, 1025u); // day 1 is gone
    EXPECT_EQ(s->days[1].day, 2u);
    EXPECT_EQ(s->streak_best, 1025u);
    EXPECT_EQ(s->first_day, 1u); // the earliest day ever, even when it left the log
}

TEST(NoteDay, RingFieldsFromOutsideStayInsideTheLog) {
    auto s = blank_state();
    // Used as an index, 5000 would write far outside the 1024 slots. The head is reset to 0 before
    // the write and then moves to 1, while the count is cut to 1024 and stays there.
    s->ring_head = 5000;
    s->ring_count = 70000;
    statsdb_note_day(s.get(), 9, 1, 1);
    EXPECT_EQ(s->days[0].day, 9u);
    EXPECT_EQ(s->ring_head, 1u);
    EXPECT_EQ(s->ring_count, 1024u);
}
