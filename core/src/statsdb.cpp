// The statistics database: one fixed-size record, ChaCha20-encrypted then HMAC-SHA-256
// authenticated, kept twice on the drive ("stats.db" and "stats.bak"). The reader takes the
// newest copy that authenticates; the encoder and day-noting are the writer's half.
#include "internal.h"

#include <cstring>
#include <iterator>

namespace {

const uint8_t STATSDB_MAGIC[8] = {'P', 'V', 'S', 'T', 'A', 'T', 'S', 0x02};
constexpr uint16_t STATSDB_VERSION = 2;

// Record layout.
constexpr size_t OFF_VERSION = 8;
constexpr size_t OFF_RESERVED = 10;
constexpr size_t OFF_DRIVE_ID = 12;
constexpr size_t OFF_SEQ = 28;
constexpr size_t OFF_NONCE = 32;
constexpr size_t OFF_PAYLOAD = 44;
constexpr size_t OFF_TAG = STATSDB_TAGGED_SIZE;
static_assert(OFF_PAYLOAD + STATSDB_STATE_SIZE == OFF_TAG && OFF_TAG + 32 == STATSDB_RECORD_SIZE);

// Only the writer uses it: readers take the nonce stored in the record.
constexpr char NONCE_LABEL[] = "pv stats nonce";
static_assert(sizeof(NONCE_LABEL) - 1 == 14);

// State layout: nine counters, the chain, seven day and ring fields, then the slots.
using Field = uint32_t pv_stats_state::*;
constexpr Field COUNTERS[] = {
    &pv_stats_state::sessions, &pv_stats_state::write_secs, &pv_stats_state::longest_secs,
    &pv_stats_state::words,    &pv_stats_state::chars,      &pv_stats_state::sentences,
    &pv_stats_state::newlines, &pv_stats_state::saves,      &pv_stats_state::created};
constexpr Field DAY_FIELDS[] = {&pv_stats_state::first_day,    &pv_stats_state::last_day,
                                &pv_stats_state::streak_cur,   &pv_stats_state::streak_best,
                                &pv_stats_state::days_written, &pv_stats_state::ring_head,
                                &pv_stats_state::ring_count};
constexpr size_t OFF_CHAIN = 36;
constexpr size_t OFF_DAY_FIELDS = 68;
constexpr size_t OFF_SLOTS = 96;

// Decrypted payloads and the backup candidate live here rather than on the stack (12 KiB each);
// this is what makes the decoder non-re-entrant.
uint8_t g_plain[STATSDB_STATE_SIZE];
pv_stats_state g_backup_state;

void state_to_bytes(const pv_stats_state* s, uint8_t* p) {
    for (size_t i = 0; i < std::size(COUNTERS); i++) put_le32(p + 4 * i, s->*COUNTERS[i]);
    std::memcpy(p + OFF_CHAIN, s->chain, sizeof s->chain);
    for (size_t i = 0; i < std::size(DAY_FIELDS); i++)
        put_le32(p + OFF_DAY_FIELDS + 4 * i, s->*DAY_FIELDS[i]);
    for (int i = 0; i < STATSDB_RING; i++) {
        uint8_t* slot = p + OFF_SLOTS + 12 * i;
        put_le32(slot, s->days[i].day);
        put_le32(slot + 4, s->days[i].words);
        put_le32(slot + 8, s->days[i].secs);
    }
}

// Brings ring fields from outside back into range, so no slot index can leave the log.
void repair_ring(pv_stats_state* s) {
    if (s->ring_head >= STATSDB_RING) s->ring_head = 0;
    if (s->ring_count > STATSDB_RING) s->ring_count = STATSDB_RING;
}

void state_from_bytes(const uint8_t* p, pv_stats_state* s) {
    for (size_t i = 0; i < std::size(COUNTERS); i++) s->*COUNTERS[i] = le32(p + 4 * i);
    std::memcpy(s->chain, p + OFF_CHAIN, sizeof s->chain);
    for (size_t i = 0; i < std::size(DAY_FIELDS); i++)
        s->*DAY_FIELDS[i] = le32(p + OFF_DAY_FIELDS + 4 * i);
    for (int i = 0; i < STATSDB_RING; i++) {
        const uint8_t* slot = p + OFF_SLOTS + 12 * i;
        s->days[i] = pv_day{le32(slot), le32(slot + 4), le32(slot + 8)};
    }
    repair_ring(s);
}

void record_tag(const uint8_t mac_key[32], const uint8_t* record, uint8_t out[32]) {
    hmac_sha256(mac_key, 32, record, STATSDB_TAGGED_SIZE, out);
}

void record_nonce(const uint8_t mac_key[32], const uint8_t drive_id[16], uint32_t seq,
                  const uint8_t chain[32], uint8_t out[12]) {
    uint8_t seq_le[4], mac[32];
    put_le32(seq_le, seq);
    hmac_sha256_ctx ctx;
    hmac_sha256_init(&ctx, mac_key, 32);
    hmac_sha256_update(&ctx, NONCE_LABEL, sizeof NONCE_LABEL - 1);
    hmac_sha256_update(&ctx, drive_id, 16);
    hmac_sha256_update(&ctx, seq_le, sizeof seq_le);
    hmac_sha256_update(&ctx, chain, 32);
    hmac_sha256_final(&ctx, mac); // wipes ctx
    std::memcpy(out, mac, 12);
    wipe(mac, sizeof mac);
}

} // namespace

void statsdb_reset(pv_stats_state* state) {
    std::memset(state, 0, sizeof *state);
}

void statsdb_encode(const pv_stats_state* state, const uint8_t enc_key[32],
                    const uint8_t mac_key[32], const uint8_t drive_id[16], uint32_t seq,
                    uint8_t record[12460], uint8_t tag_out[32]) {
    std::memcpy(record, STATSDB_MAGIC, sizeof STATSDB_MAGIC);
    put_le16(record + OFF_VERSION, STATSDB_VERSION);
    put_le16(record + OFF_RESERVED, 0);
    std::memcpy(record + OFF_DRIVE_ID, drive_id, 16);
    put_le32(record + OFF_SEQ, seq);
    record_nonce(mac_key, drive_id, seq, state->chain, record + OFF_NONCE);
    state_to_bytes(state, record + OFF_PAYLOAD);
    chacha20_xor(enc_key, record + OFF_NONCE, 1, record + OFF_PAYLOAD, STATSDB_STATE_SIZE);
    record_tag(mac_key, record, record + OFF_TAG);
    if (tag_out) std::memcpy(tag_out, record + OFF_TAG, 32);
}

int statsdb_decode(const uint8_t* record, size_t len, const uint8_t enc_key[32],
                   const uint8_t mac_key[32], pv_stats_state* state, uint8_t drive_id_out[16],
                   uint32_t* seq_out, uint8_t tag_out[32]) {
    if (len < STATSDB_RECORD_SIZE) return -1;
    if (std::memcmp(record, STATSDB_MAGIC, sizeof STATSDB_MAGIC) != 0) return -2;
    if (le16(record + OFF_VERSION) > STATSDB_VERSION) return -3;
    uint8_t tag[32];
    record_tag(mac_key, record, tag);
    int tag_ok = ct_equal(tag, record + OFF_TAG, sizeof tag);
    wipe(tag, sizeof tag); // the tag a forger would need is not left on the stack
    if (!tag_ok) return -4;
    if (state) {
        // Never decrypt in place: the record belongs to the caller.
        std::memcpy(g_plain, record + OFF_PAYLOAD, STATSDB_STATE_SIZE);
        chacha20_xor(enc_key, record + OFF_NONCE, 1, g_plain, STATSDB_STATE_SIZE);
        state_from_bytes(g_plain, state);
        wipe(g_plain, sizeof g_plain);
    }
    if (drive_id_out) std::memcpy(drive_id_out, record + OFF_DRIVE_ID, 16);
    if (seq_out) *seq_out = le32(record + OFF_SEQ);
    if (tag_out) std::memcpy(tag_out, record + OFF_TAG, 32);
    return 0;
}

int statsdb_pick(const uint8_t* main_rec, size_t main_len, const uint8_t* bak_rec, size_t bak_len,
                 const uint8_t enc_key[32], const uint8_t mac_key[32], pv_stats_state* state,
                 uint32_t* seq_out, uint8_t tag_out[32], int* valid_flags) {
    uint32_t main_seq = 0, bak_seq = 0;
    uint8_t main_tag[32], bak_tag[32];
    // A valid main copy goes straight into the caller's state; the backup waits in scratch.
    bool main_ok = main_rec && main_len > 0 &&
                   statsdb_decode(main_rec, main_len, enc_key, mac_key, state, nullptr, &main_seq,
                                  main_tag) == 0;
    bool bak_ok =
        bak_rec && bak_len > 0 &&
        statsdb_decode(bak_rec, bak_len, enc_key, mac_key, state ? &g_backup_state : nullptr,
                       nullptr, &bak_seq, bak_tag) == 0;
    if (valid_flags) *valid_flags = (main_ok ? 1 : 0) | (bak_ok ? 2 : 0);
    if (!main_ok && !bak_ok) return 0;

    // Equal sequence numbers keep the main copy.
    bool take_bak = bak_ok && (!main_ok || bak_seq > main_seq);
    if (take_bak && state) std::memcpy(state, &g_backup_state, sizeof *state);
    if (state) wipe(&g_backup_state, sizeof g_backup_state);
    if (seq_out) *seq_out = take_bak ? bak_seq : main_seq;
    if (tag_out) std::memcpy(tag_out, take_bak ? bak_tag : main_tag, 32);
    return take_bak ? 2 : 1;
}

void statsdb_note_day(pv_stats_state* state, uint32_t day, uint32_t words, uint32_t secs) {
    if (day == 0) return;
    repair_ring(state); // a state from anywhere but the decoder may carry any ring fields
    for (uint32_t i = 0; i < state->ring_count; i++) {
        pv_day& slot = state->days[i];
        if (slot.day == day) {
            slot.words += words;
            slot.secs += secs;
            return;
        }
    }
    state->days[state->ring_head] = pv_day{day, words, secs};
    state->ring_head = (state->ring_head + 1) % STATSDB_RING;
    if (state->ring_count < STATSDB_RING) state->ring_count++;
    state->days_written++;

    if (state->first_day == 0 || day < state->first_day) state->first_day = day;
    if (day <= state->last_day) return; // out of order: the streaks stay as they are
    if (state->last_day != 0 && day == state->last_day + 1) {
        state->streak_cur++;
        if (state->streak_cur > state->streak_best) state->streak_best = state->streak_cur;
    } else {
        state->streak_cur = 1;
        if (state->streak_best == 0) state->streak_best = 1;
    }
    state->last_day = day;
}
