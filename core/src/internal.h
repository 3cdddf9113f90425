// The core's internal families, shared between its sources and its own tests and fuzzers.
// Nothing here is part of the public interface in pv_core.h.
#pragma once

#include "ct.h"
#include "pv_core.h"

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

// ---- Little-endian access ------------------------------------------------------------------

inline uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void put_le16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void put_le32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

// ---- Result codes, calendar, hex, files (result.cpp) ---------------------------------------

// A 16-bit FAT date (bits 0-4 day, 5-8 month, 9-15 years since 1980) as a day number; 0 when
// the day is 0 or the month is outside 1..12. The day is not checked against the month.
uint32_t statsdb_fatdate_to_day(uint16_t fat_date);

// Exactly 16 lower-case hex digits of v, most significant first, and a NUL.
void u64_to_hex16(uint64_t v, char out[17]);

// Parses exactly the first 16 characters as hex (either case). -1 without writing *out when
// any of them is not a hex digit; characters after the sixteenth are not examined.
int hex16_to_u64(const char* text, uint64_t* out);

// Lower-case hex of len bytes into out (2 * len digits and a NUL).
void bytes_to_hex(const uint8_t* bytes, size_t len, char* out);

// out = base without trailing '/' or '\\', then "/", then name; cut to 1023 bytes plus NUL.
void join(char out[1024], const char* base, const char* name);

// Reads at most `expected` bytes of the file into buf. Returns the bytes read, or -1 when the
// file cannot be opened (as open_regular_at opens it) or read, or holds more than `expected` bytes.
long read_file(const char* path, uint8_t* buf, size_t expected);

// The same for ROOT/REL, opened by open_beneath.
long read_beneath(const char* root, const char* rel, uint8_t* buf, size_t expected);

// Replaces the file at path with len bytes: open, write, flush, close. 0, or -1 on any failure.
// A file it creates gets mode 0600. For the tools that make sample drives; provisioning writes
// the key file through open_regular_at.
int write_file(const char* path, const uint8_t* data, size_t len);

// ---- Files beneath a drive root (result.cpp) ------------------------------------------------
//
// A drive is written by someone else: any name on it may be a symbolic link that leads off the
// drive, or a FIFO or device that blocks whoever opens it. Every file the core reads or writes
// on a drive is opened through these. Each returns a descriptor (close-on-exec) or -1 with errno
// set; the caller closes it.

// The drive root as given (a link there is the user's choice), trailing '/' and '\\' dropped; an
// empty root or one of separators only is "/". An O_PATH folder descriptor.
int open_root(const char* root);

// The folder REL ('/'-separated components, "" for dirfd itself) below the open folder dirfd,
// without following a link at any component; ".." and "." are refused. An O_PATH descriptor.
int open_folder_beneath(int dirfd, const char* rel);

// NAME in the open folder dirfd (AT_FDCWD: a path of the caller's) with flags, never following a
// final link and without blocking, kept only when fstat shows a regular file; O_NONBLOCK is then
// cleared. O_TRUNC is applied only after that check, so nothing else is ever cut short. A link
// gives ELOOP, any other kind of file ENXIO.
int open_regular_at(int dirfd, const char* name, int flags, mode_t mode);

// ROOT/REL as a regular file without a link at any component of REL: open_root, then
// open_folder_beneath of REL's folder, then open_regular_at of its last component.
int open_beneath(const char* root, const char* rel, int flags, mode_t mode);

// Writes all len bytes to fd, through short writes and EINTR. 0, or -1.
int write_fd(int fd, const void* data, size_t len);

// pv_random_bytes over any source shaped like getrandom(2) (so tests can make it fail): retries
// EINTR and short reads until count bytes are in; on any other failure zeroes the whole buffer
// and returns -1.
using random_source_fn = long (*)(void* buf, size_t count);
int random_fill(void* buf, size_t count, random_source_fn source);

// ---- SHA-256 (sha256.cpp, sha256_x86.cpp) ---------------------------------------------------

struct sha256_ctx {
    uint32_t h[8];
    uint32_t count; // message bytes so far: one computation takes fewer than 2^32 bytes
    uint32_t fill;  // bytes waiting in buf
    uint8_t buf[64];
};

// sha256_final wipes the context.
void sha256_init(sha256_ctx* ctx);
void sha256_update(sha256_ctx* ctx, const void* data, size_t len);
void sha256_final(sha256_ctx* ctx, uint8_t out[32]);
void sha256(const void* data, size_t len, uint8_t out[32]);

// The round constants, shared by both block paths (aligned for vector loads).
alignas(16) extern const uint32_t SHA256_K[64];

// Block functions: compress `count` whole 64-byte blocks into the chaining words. The streaming
// calls use the SHA extensions when sha256_shani_available(), else the portable code; tests and
// benchmarks name a path explicitly through the *_with forms.
using sha256_blocks_fn = void (*)(uint32_t h[8], const uint8_t* blocks, size_t count);
void sha256_blocks_portable(uint32_t h[8], const uint8_t* blocks, size_t count);
void sha256_blocks_shani(uint32_t h[8], const uint8_t* blocks, size_t count); // only if available
bool sha256_shani_available();
void sha256_update_with(sha256_ctx* ctx, const void* data, size_t len, sha256_blocks_fn blocks);
void sha256_final_with(sha256_ctx* ctx, uint8_t out[32], sha256_blocks_fn blocks);

// ---- HMAC-SHA-256 (hmac.cpp) -----------------------------------------------------------------

struct hmac_sha256_ctx {
    sha256_ctx inner; // already holds the inner padded key block
    uint8_t outer_key[64];
};

// Keys longer than 64 bytes are hashed first. hmac_sha256_final wipes the whole context.
void hmac_sha256_init(hmac_sha256_ctx* ctx, const void* key, size_t key_len);
void hmac_sha256_update(hmac_sha256_ctx* ctx, const void* data, size_t len);
void hmac_sha256_final(hmac_sha256_ctx* ctx, uint8_t out[32]);
void hmac_sha256(const void* key, size_t key_len, const void* data, size_t len, uint8_t out[32]);

// ---- ChaCha20 (chacha20.cpp) -----------------------------------------------------------------

// RFC 8439 ChaCha20 with a 96-bit nonce: XORs the key stream into buf, starting at block
// `counter`. The 32-bit counter wraps without carrying into the nonce.
void chacha20_xor(const uint8_t key[32], const uint8_t nonce[12], uint32_t counter, uint8_t* buf,
                  size_t len);

// ---- FNV-1a 64 (fnv.cpp) ---------------------------------------------------------------------

constexpr uint64_t FNV1A64_OFFSET = 0xcbf29ce484222325ULL;
uint64_t fnv1a64(const void* data, size_t len);
uint64_t fnv1a64_update(uint64_t hash, const void* data, size_t len);

// ---- Drive key (drivekey.cpp) ----------------------------------------------------------------

constexpr size_t DRIVEKEY_FILE_SIZE = 120;

struct pv_drive_key {
    uint8_t drive_id[16];
    uint8_t enc_key[32];    // ChaCha20 key of the statistics records
    uint8_t mac_key[32];    // HMAC key of the statistics records and their nonces
    uint8_t upload_key[32]; // HMAC key of statistics uploads
};

int load_key(const char* root, pv_drive_key* out);
void drivekey_pack(const pv_drive_key* key, uint8_t out[120]);
int drivekey_unpack(const uint8_t* image, size_t len, pv_drive_key* out);
void drivekey_derive(const void* secret, size_t len, pv_drive_key* out);
void expand(const void* secret, size_t secret_len, const char* label, uint8_t* out, size_t out_len);

// ---- Statistics database (statsdb.cpp) -------------------------------------------------------

constexpr size_t STATSDB_RECORD_SIZE = 12460;
constexpr size_t STATSDB_STATE_SIZE = 12384;
constexpr size_t STATSDB_TAGGED_SIZE = 12428; // everything before the tag
constexpr int STATSDB_RING = 1024;

// The plaintext state: the in-memory form has the on-drive layout.
struct pv_stats_state {
    uint32_t sessions, write_secs, longest_secs, words, chars, sentences, newlines, saves, created;
    uint8_t chain[32];
    uint32_t first_day, last_day, streak_cur, streak_best, days_written, ring_head, ring_count;
    pv_day days[STATSDB_RING];
};
static_assert(sizeof(pv_stats_state) == STATSDB_STATE_SIZE, "statistics state layout");

void statsdb_reset(pv_stats_state* state);
void statsdb_encode(const pv_stats_state* state, const uint8_t enc_key[32],
                    const uint8_t mac_key[32], const uint8_t drive_id[16], uint32_t seq,
                    uint8_t record[12460], uint8_t tag_out[32]);
// 0, or -1 short, -2 magic, -3 version above 2, -4 tag mismatch. Outputs untouched on failure.
// Not re-entrant: decrypts into process-wide scratch memory.
int statsdb_decode(const uint8_t* record, size_t len, const uint8_t enc_key[32],
                   const uint8_t mac_key[32], pv_stats_state* state, uint8_t drive_id_out[16],
                   uint32_t* seq_out, uint8_t tag_out[32]);
// 0 neither copy valid, 1 main chosen, 2 backup chosen; a length of 0 is an absent copy.
int statsdb_pick(const uint8_t* main_rec, size_t main_len, const uint8_t* bak_rec, size_t bak_len,
                 const uint8_t enc_key[32], const uint8_t mac_key[32], pv_stats_state* state,
                 uint32_t* seq_out, uint8_t tag_out[32], int* valid_flags);
void statsdb_note_day(pv_stats_state* state, uint32_t day, uint32_t words, uint32_t secs);

// ---- Drive session (session.cpp) -------------------------------------------------------------

// Appends formatted text at *len when it fits; *len always grows by the full formatted length.
void app(char* buf, size_t cap, size_t* len, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));
int cmp_day(const void* a, const void* b);

// ---- Snapshot history store (history.cpp) ----------------------------------------------------

// The largest file the history store reads: a log, a version, the live document.
constexpr long HISTORY_MAX_FILE = 4194304;

// Where one version's line is in the log text.
struct history_line {
    uint32_t start, len;
};

// An open history: the log as read and its version lines. Restoring (restore.cpp) reads the
// entries and the two names.
struct pv_history {
    char* log;
    long log_len;
    history_line* lines; // log order, oldest first
    int32_t count;
    int32_t room;
    char doc[256];
    char root[768];
};

// The entry of the version at index (0 <= index < count), made from its line; its id alone.
pv_history_entry history_entry(const pv_history* h, int32_t index);
int32_t history_id(const pv_history* h, int32_t index);

// dst = base without trailing '/' or '\\', "/", a, and "/" b when b is given; cut to cap - 1
// bytes. Returns 0, or -1 when the path was cut (it then names some other file).
int join3(char* dst, size_t cap, const char* base, const char* a, const char* b);

// The whole file NAME in the open folder dirfd (opened by open_regular_at) in a new buffer
// (malloc) with a NUL after the data; *out_len = bytes read. NULL when it cannot be opened, is
// not a regular file, is over HISTORY_MAX_FILE, cannot be read, or no memory.
char* slurp_at(int dirfd, const char* name, long* out_len);

// The same for ROOT/REL, opened by open_beneath.
char* slurp_beneath(const char* root, const char* rel, long* out_len);

// 1 when name can stand as one path component of its own: not empty, not "." or "..", and
// without '/' or '\\'. Document names and version file names are both checked with it.
int history_name_ok(const char* name);

// ---- Line diff (diff.cpp) --------------------------------------------------------------------

// 1 + the number of '\n' in the first len bytes; 1 when len < 1.
int32_t diff_count_lines(const char* text, int32_t len);

// (na + nb) * 16 + (na + 1) * (nb + 1) * 4 + 8, saturating at UINT64_MAX.
uint64_t diff_scratch_needed(int32_t na, int32_t nb);

// The rows of the line diff of a and b, written straight into rows, over a caller's work area.
// Returns the row count, or -1 when the work area is too small or more than maxrows rows are
// needed (rows written so far stay). Re-entrant with distinct work areas and row arrays.
int32_t diff_lines(const char* a, int32_t alen, const char* b, int32_t blen, pv_diff_row* rows,
                   int32_t maxrows, void* work, size_t worksize);

// ---- Update message (update.cpp) -------------------------------------------------------------

// Appends the decimal digits of v at buf[*idx], each only below index cap - 1 (the last byte is
// kept for a NUL). -1 for a negative v, -8 when a digit does not fit (earlier ones stay), else 0.
int u_append_i64(char* buf, int32_t cap, int32_t* idx, int64_t v);
