// The statistics record reader: statsdb_decode and statsdb_pick on raw copies, and on records
// encoded from fuzzed states and then damaged (see fuzz_common.h for the input layout). Beyond
// not crashing, every outcome is checked against what the format says it must be.
#include "fuzz_common.h"

namespace {

const pv_drive_key KEY = fuzz_key();
const uint8_t MAGIC[8] = {'P', 'V', 'S', 'T', 'A', 'T', 'S', 0x02};

// 12 KiB apiece: kept off the stack.
pv_stats_state g_in, g_out;
uint8_t g_original[STATSDB_RECORD_SIZE], g_record[STATSDB_RECORD_SIZE];

int decode(const uint8_t* rec, size_t len, pv_stats_state* state, uint32_t* seq) {
    return statsdb_decode(rec, len, KEY.enc_key, KEY.mac_key, state, nullptr, seq, nullptr);
}

void check_ring(const pv_stats_state& s) {
    FUZZ_CHECK(s.ring_head < STATSDB_RING);
    FUZZ_CHECK(s.ring_count <= STATSDB_RING);
}

struct Copy {
    const uint8_t* data;
    size_t len;
    bool ok;      // decodes on its own
    uint32_t seq; // when ok
};

Copy copy(const uint8_t* data, size_t len) {
    Copy c{data, len, false, 0};
    c.ok = len > 0 && decode(data, len, nullptr, &c.seq) == 0;
    return c;
}

// The choice agrees with what each copy decodes to on its own.
void check_pick(const Copy& main, const Copy& bak) {
    int flags = -1;
    uint32_t seq = 0;
    int got = statsdb_pick(main.data, main.len, bak.data, bak.len, KEY.enc_key, KEY.mac_key, &g_out,
                           &seq, nullptr, &flags);
    FUZZ_CHECK(flags == (main.ok ? 1 : 0) + (bak.ok ? 2 : 0));
    int want = !main.ok && !bak.ok ? 0 : bak.ok && (!main.ok || bak.seq > main.seq) ? 2 : 1;
    FUZZ_CHECK(got == want);
    if (got == 0) return;
    FUZZ_CHECK(seq == (got == 2 ? bak.seq : main.seq));
    check_ring(g_out);
}

void run_raw(const uint8_t* data, size_t size) {
    if (size < 3) return;
    size_t split = le16(data + 1);
    const uint8_t* rest = data + 3;
    size_t rest_len = size - 3;
    if (split > rest_len) split = rest_len;
    check_pick(copy(rest, split), copy(rest + split, rest_len - split));
}

void run_crafted(const uint8_t* data, size_t size) {
    using namespace statsdb_input;
    if (size < CRAFTED_HEADER) return;
    uint8_t flags = data[1];
    uint32_t seq = le32(data + 2);
    size_t n = flags >> 2;
    if (size < CRAFTED_HEADER + 3 * n) return;
    const uint8_t* mutations = data + CRAFTED_HEADER;
    const uint8_t* state_bytes = mutations + 3 * n;
    size_t state_len = size - CRAFTED_HEADER - 3 * n;

    std::memset(&g_in, 0, sizeof g_in);
    std::memcpy(&g_in, state_bytes, state_len < sizeof g_in ? state_len : sizeof g_in);
    statsdb_encode(&g_in, KEY.enc_key, KEY.mac_key, KEY.drive_id, seq, g_original, nullptr);
    std::memcpy(g_record, g_original, sizeof g_record);
    for (size_t i = 0; i < n; i++)
        g_record[le16(mutations + 3 * i) % STATSDB_RECORD_SIZE] ^= mutations[3 * i + 2];
    if (flags & RETAG)
        hmac_sha256(KEY.mac_key, 32, g_record, STATSDB_TAGGED_SIZE, g_record + STATSDB_TAGGED_SIZE);

    uint8_t id[16];
    uint32_t seq_out = 0;
    int rc = statsdb_decode(g_record, sizeof g_record, KEY.enc_key, KEY.mac_key, &g_out, id,
                            &seq_out, nullptr);
    if (std::memcmp(g_record, g_original, sizeof g_record) == 0) {
        // Intact: the state comes back as written, ring fields brought into range.
        FUZZ_CHECK(rc == 0);
        if (g_in.ring_head >= STATSDB_RING) g_in.ring_head = 0;
        if (g_in.ring_count > STATSDB_RING) g_in.ring_count = STATSDB_RING;
        FUZZ_CHECK(std::memcmp(&g_out, &g_in, sizeof g_in) == 0);
        FUZZ_CHECK(seq_out == seq);
    } else if (std::memcmp(g_record, MAGIC, sizeof MAGIC) != 0) {
        FUZZ_CHECK(rc == -2);
    } else if (le16(g_record + 8) > 2) {
        FUZZ_CHECK(rc == -3);
    } else {
        FUZZ_CHECK(rc == ((flags & RETAG) ? 0 : -4));
    }

    if (rc == 0) {
        check_ring(g_out);
        FUZZ_CHECK(std::memcmp(id, g_record + 12, 16) == 0);
        FUZZ_CHECK(seq_out == le32(g_record + 28));
        // The writer's half keeps any decoded state inside its log.
        statsdb_note_day(&g_out, seq_out, 1, 1);
        statsdb_note_day(&g_out, seq_out & 0xffff, 2, 2);
        check_ring(g_out);
    }

    // Both outcomes are known by now, so the choice costs no extra decoding.
    Copy main{g_record, sizeof g_record, rc == 0, seq_out};
    Copy bak{g_original, sizeof g_original, true, seq};
    check_pick(main, (flags & WITH_BACKUP) ? bak : Copy{nullptr, 0, false, 0});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    if (data[0] & 1)
        run_crafted(data, size);
    else
        run_raw(data, size);
    return 0;
}
