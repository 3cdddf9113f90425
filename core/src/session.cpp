// The drive session: an open-drive handle that holds a drive's keys and its newest valid
// statistics, read once at open, and the read-only queries on it (summary, days, JSON export,
// drive id, upload key).
#include "internal.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Loads a drive's key, takes one of two copies of its statistics record, and answers every later
// query from memory without touching the drive again. pv_open runs open_drive, which has
// read_stats fill the key and the decoded state and then build_day_list derive the sorted day
// array from that state. The queries take a const handle and copy or format what it holds, so a
// handle keeps showing the moment it was opened. pv_close ends its life and clears the keys and
// statistics from memory.
struct pv_drive {
    pv_stats_state state;
    pv_drive_key key;
    uint32_t seq;
    uint8_t tag[32]; // of the chosen record: the chain tag
    int32_t source;  // 0 "stats.db", 1 "stats.bak"
    int32_t both_copies_valid;
    pv_day* days; // STATSDB_RING entries, day_count of them used, ascending
    uint32_t day_count;
};

namespace {

// Also takes a handle whose opening failed halfway, where days may still be null. The day array
// goes first because wiping the handle erases the pointer to it.
void release(pv_drive* drive) {
    if (!drive) return;
    if (drive->days) {
        wipe(drive->days, STATSDB_RING * sizeof(pv_day));
        std::free(drive->days);
    }
    wipe(drive, sizeof *drive); // the keys above all
    std::free(drive);
}

// Steps of pv_open after the allocations: key, both copies, the choice between them.
int32_t read_stats(const char* root, pv_drive* drive, uint8_t* main_buf, uint8_t* bak_buf) {
    // The key comes first because statsdb_pick needs both its encryption and MAC keys. It also
    // decides the error: without a key the result is PV_E_NOT_DRIVE, whatever the statistics files
    // hold.
    if (load_key(root, &drive->key) != 0) return PV_E_NOT_DRIVE;
    long main_len = read_beneath(root, "stats.db", main_buf, STATSDB_RECORD_SIZE);
    long bak_len = read_beneath(root, "stats.bak", bak_buf, STATSDB_RECORD_SIZE);
    // One readable copy is enough to go on; only when both reads fail are there no statistics.
    if (main_len < 0 && bak_len < 0) return PV_E_NO_STATS;

    // A copy that could not be read is an absent one.
    int flags = 0;
    int picked = statsdb_pick(main_buf, main_len < 0 ? 0 : static_cast<size_t>(main_len), bak_buf,
                              bak_len < 0 ? 0 : static_cast<size_t>(bak_len), drive->key.enc_key,
                              drive->key.mac_key, &drive->state, &drive->seq, drive->tag, &flags);
    if (picked == 0) return PV_E_UNREADABLE;
    drive->source = picked == 2 ? 1 : 0;
    drive->both_copies_valid = flags == 3 ? 1 : 0;
    return PV_OK;
}

// The used slots with a day set, in day order (the log itself is in writing order).
int32_t build_day_list(pv_drive* drive) {
    // Sized for the full ring whatever ring_count says, which is the size release wipes. Slots
    // from day_count on stay uninitialised, so readers must stop at day_count.
    drive->days = static_cast<pv_day*>(std::malloc(STATSDB_RING * sizeof(pv_day)));
    if (!drive->days) return PV_E_IO;
    for (uint32_t i = 0; i < drive->state.ring_count; i++) {
        if (drive->state.days[i].day != 0) drive->days[drive->day_count++] = drive->state.days[i];
    }
    std::qsort(drive->days, drive->day_count, sizeof(pv_day), cmp_day);
    return PV_OK;
}

int32_t open_drive(const char* root, pv_drive** out) {
    // Zeroed memory matters here: release tests days for null after an early failure, and
    // build_day_list counts up from a day_count of 0.
    auto* drive = static_cast<pv_drive*>(std::calloc(1, sizeof(pv_drive)));
    auto* main_buf = static_cast<uint8_t*>(std::malloc(STATSDB_RECORD_SIZE));
    auto* bak_buf = static_cast<uint8_t*>(std::malloc(STATSDB_RECORD_SIZE));
    int32_t rc =
        drive && main_buf && bak_buf ? read_stats(root, drive, main_buf, bak_buf) : PV_E_IO;
    std::free(main_buf);
    std::free(bak_buf);
    if (rc == PV_OK) rc = build_day_list(drive);
    // A failed open frees everything and leaves *out untouched; pv_open relies on this to return
    // null.
    if (rc != PV_OK) {
        release(drive);
        return rc;
    }
    *out = drive;
    return PV_OK;
}

} // namespace

// Appends formatted text at *len and advances *len by the full length of the text, even when it
// does not fit. With cap 10 and *len 8, a 5-character text stores one character and a NUL, and
// *len becomes 13. Later calls then only measure, since cap - *len would wrap around.
void app(char* buf, size_t cap, size_t* len, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = buf && *len < cap ? std::vsnprintf(buf + *len, cap - *len, fmt, ap)
                              : std::vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    if (n > 0) *len += static_cast<size_t>(n);
}

int cmp_day(const void* a, const void* b) {
    uint32_t x = static_cast<const pv_day*>(a)->day;
    uint32_t y = static_cast<const pv_day*>(b)->day;
    // Compared rather than subtracted: 3000000000 - 1 does not fit an int and would come out
    // negative, reversing the order.
    return x < y ? -1 : x > y ? 1 : 0;
}

pv_drive* pv_open(const char* root, int32_t* err) {
    pv_drive* drive = nullptr;
    int32_t rc = root ? open_drive(root, &drive) : PV_E_BAD_ARGUMENT;
    if (err) *err = rc;
    return drive;
}

void pv_close(pv_drive* drive) {
    release(drive);
}

int32_t pv_summary_get(const pv_drive* drive, pv_summary* out) {
    if (!drive || !out) return PV_E_BAD_ARGUMENT;
    std::memset(out, 0, sizeof *out);
    const pv_stats_state& s = drive->state;
    out->sessions = s.sessions;
    out->write_secs = s.write_secs;
    out->longest_secs = s.longest_secs;
    out->words = s.words;
    out->chars = s.chars;
    out->sentences = s.sentences;
    out->newlines = s.newlines;
    out->saves = s.saves;
    out->created = s.created;
    // In 64 bits: words + 249 would wrap for a count near the top of the 32-bit range.
    out->pages = static_cast<uint32_t>((uint64_t{s.words} + 249) / 250);
    out->streak_cur = s.streak_cur;
    out->streak_best = s.streak_best;
    out->days_written = s.days_written;
    out->first_day = s.first_day;
    out->last_day = s.last_day;
    out->seq = drive->seq;
    out->day_count = drive->day_count;
    std::memcpy(out->drive_id, drive->key.drive_id, sizeof out->drive_id);
    std::memcpy(out->chain_tag, drive->tag, sizeof out->chain_tag);
    out->source = drive->source;
    out->both_copies_valid = drive->both_copies_valid;
    return PV_OK;
}

// Copies from the front of the ascending list, so a cap below day_count yields the oldest days,
// not the latest. Returns the number copied.
int32_t pv_days_get(const pv_drive* drive, pv_day* out, int32_t cap) {
    if (!drive || !out || cap < 0) return PV_E_BAD_ARGUMENT;
    uint32_t n = drive->day_count < static_cast<uint32_t>(cap) ? drive->day_count
                                                               : static_cast<uint32_t>(cap);
    if (n > 0) std::memcpy(out, drive->days, n * sizeof(pv_day));
    return static_cast<int32_t>(n);
}

// Returns the length of the whole JSON text without its NUL, whether or not it fitted. A null buf
// measures only; the text is complete only when the result is below cap, so a buffer needs one
// byte more than the measured length.
int32_t pv_export_json(const pv_drive* drive, char* buf, int32_t cap) {
    if (!drive || cap < 0) return PV_E_BAD_ARGUMENT;
    size_t room = buf ? static_cast<size_t>(cap) : 0;
    size_t len = 0;
    char id[33], tag[65];
    bytes_to_hex(drive->key.drive_id, 16, id);
    bytes_to_hex(drive->tag, 32, tag);
    const pv_stats_state& s = drive->state;

    // The member order and the absence of white space are part of the upload format.
    app(buf, room, &len,
        "{\"format\":2,\"drive_id\":\"%s\",\"seq\":%u,\"chain_tag\":\"%s\","
        "\"source\":\"%s\",",
        id, drive->seq, tag, drive->source == 1 ? "stats.bak" : "stats.db");
    app(buf, room, &len,
        "\"counters\":{\"sessions\":%u,\"write_secs\":%u,\"longest_secs\":%u,\"words\":%u,"
        "\"chars\":%u,\"sentences\":%u,\"newlines\":%u,\"saves\":%u,\"created\":%u},",
        s.sessions, s.write_secs, s.longest_secs, s.words, s.chars, s.sentences, s.newlines,
        s.saves, s.created);
    app(buf, room, &len, "\"device_streak\":{\"current\":%u,\"best\":%u,\"days_written\":%u},",
        s.streak_cur, s.streak_best, s.days_written);
    app(buf, room, &len, "\"days\":[");
    for (uint32_t i = 0; i < drive->day_count; i++) {
        const pv_day& d = drive->days[i];
        int32_t year, month, mday;
        // Day 0 was dropped by build_day_list, so each entry gives a real date; day 1 is
        // 1980-01-01.
        pv_day_to_ymd(d.day, &year, &month, &mday);
        app(buf, room, &len, "%s{\"date\":\"%04d-%02d-%02d\",\"words\":%u,\"secs\":%u}",
            i ? "," : "", year, month, mday, d.words, d.secs);
    }
    app(buf, room, &len, "]}");
    return static_cast<int32_t>(len);
}

int32_t pv_drive_id_hex(const pv_drive* drive, char out[33]) {
    if (!drive || !out) return PV_E_BAD_ARGUMENT;
    bytes_to_hex(drive->key.drive_id, sizeof drive->key.drive_id, out);
    return PV_OK;
}

// Points into the handle itself, so it must not be used after pv_close.
const uint8_t* pv_upload_key(const pv_drive* drive) {
    return drive ? drive->key.upload_key : nullptr;
}

int32_t pv_upload_key_hex(const pv_drive* drive, char out[65]) {
    if (!drive || !out) return PV_E_BAD_ARGUMENT;
    bytes_to_hex(drive->key.upload_key, sizeof drive->key.upload_key, out);
    return PV_OK;
}

// The signature is the HMAC-SHA256 of timestamp, "." and body as one run of bytes, in lower-case
// hex. The dot keeps the boundary in the signed text: "1" with "23" signs "1.23", while "12" with
// "3" signs "12.3". An empty body still needs a non-null pointer.
int32_t pv_sign_upload(const pv_drive* drive, const char* timestamp, const void* body, int32_t len,
                       char out[65]) {
    if (!drive || !timestamp || !body || !out || len < 0) return PV_E_BAD_ARGUMENT;
    hmac_sha256_ctx ctx;
    hmac_sha256_init(&ctx, drive->key.upload_key, sizeof drive->key.upload_key);
    hmac_sha256_update(&ctx, timestamp, std::strlen(timestamp));
    hmac_sha256_update(&ctx, ".", 1);
    hmac_sha256_update(&ctx, body, static_cast<size_t>(len));
    uint8_t tag[32];
    hmac_sha256_final(&ctx, tag); // wipes the context
    bytes_to_hex(tag, sizeof tag, out);
    wipe(tag, sizeof tag);
    return PV_OK;
}
