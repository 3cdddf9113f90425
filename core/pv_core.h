/*
 * pv_core.h — the drive core: the formats and cryptography of a Penvale drive.
 *
 * Rules of this interface, stated once:
 *  - Results are 32-bit codes: 0 for success, a negative PV_E_* value for a failure. A function
 *    that cannot fail returns void, so every code means a real failure. Functions that hand out
 *    a handle return NULL on failure and write the code through an optional out-parameter.
 *  - Every exported function checks its pointer arguments and returns PV_E_BAD_ARGUMENT (or NULL,
 *    or 0 for a predicate) instead of touching a NULL. A negative count or capacity is refused
 *    the same way.
 *  - The caller owns every buffer and passes its capacity. Nothing here allocates except the
 *    open functions, whose handles are released by the matching close function.
 *  - Paths are NUL-terminated byte strings; texts are NUL-terminated UTF-8.
 *  - Not re-entrant: pv_open (the statistics decoder works in one process-wide scratch area).
 *    Calls to it must not overlap; the application opens drives one at a time on its main thread.
 *  - Keys held by a handle are wiped from memory when the handle is closed.
 */
#ifndef PV_CORE_H
#define PV_CORE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Interface version and result codes ------------------------------------------------- */

#define PV_CORE_ABI 3

enum {
    PV_OK = 0,
    PV_E_BAD_ARGUMENT = -1,
    PV_E_IO = -2,
    PV_E_NOT_DRIVE = -3,
    PV_E_NO_STATS = -4,
    PV_E_UNREADABLE = -5,
    PV_E_ALREADY_PROVISIONED = -6,
    PV_E_RANDOM_FAILED = -7,
    PV_E_BUFFER_TOO_SMALL = -8,
    PV_E_NO_HISTORY = -9
};

/* Always PV_CORE_ABI: the version of the record layouts and function signatures below. */
int32_t pv_core_abi(void);

/* The fixed text of a result code; "unknown error" for anything outside -8..0. Never NULL. */
const char* pv_strerror(int32_t code);

/* ---- Calendar and random source --------------------------------------------------------- */

/* Day numbers count calendar days: 1 is 1980-01-01, 0 means "no day". Each out-pointer may be
 * NULL. Day 0 gives 0, 0, 0. */
void pv_day_to_ymd(uint32_t day, int32_t* year, int32_t* month, int32_t* mday);

/* Fills buf with count bytes from the system's secure random source (getrandom). On failure the
 * whole buffer is zeroed and -1 is returned. */
int32_t pv_random_bytes(void* buf, size_t count);

/* ---- Update verification primitives ------------------------------------------------------ */

/* SHA-512 of len bytes. */
void pv_sha512(const void* data, size_t len, uint8_t out[64]);

/* 1 when sig is a valid Ed25519 signature of msg under pk, else 0. Cofactorless check by
 * re-encoding; messages longer than 256 bytes are refused with 0. */
int32_t pv_ed25519_verify(const void* msg, size_t len, const uint8_t sig[64], const uint8_t pk[32]);

/* ---- SHA-256 of files ------------------------------------------------------------------- */

/* Streaming SHA-256 for fingerprinting copies and downloads of any size (the byte count is 64
 * bits). init, then update any number of times with any length, then final, which writes the
 * digest and clears the context. A NULL context or output makes a call do nothing; NULL data is
 * accepted only with len 0. */
typedef struct pv_sha256_ctx {
    uint32_t h[8];
    uint64_t count; /* message bytes so far */
    uint32_t fill;  /* bytes waiting in buf */
    uint8_t buf[64];
} pv_sha256_ctx;
#ifdef __cplusplus
static_assert(sizeof(pv_sha256_ctx) == 112, "pv_sha256_ctx layout");
#else
_Static_assert(sizeof(pv_sha256_ctx) == 112, "pv_sha256_ctx layout");
#endif

void pv_sha256_init(pv_sha256_ctx* ctx);
void pv_sha256_update(pv_sha256_ctx* ctx, const void* data, size_t len);
void pv_sha256_final(pv_sha256_ctx* ctx, uint8_t out[32]);

/* SHA-256 of len bytes in one call. */
void pv_sha256(const void* data, size_t len, uint8_t out[32]);

/* ---- Drive key -------------------------------------------------------------------------- */

/* 1 when ROOT/.pv/drive.key loads, 0 otherwise (also for a NULL root). Writes nothing. */
int32_t pv_is_drive(const char* root);

/* Writes a fresh random key file. force = 0 refuses a drive whose key already loads with
 * PV_E_ALREADY_PROVISIONED and leaves it untouched. PV_E_RANDOM_FAILED before anything is
 * written when the random source fails; PV_E_IO when the file cannot be written. */
int32_t pv_provision(const char* root, int32_t force);

/* ---- Drive session: an opened drive's statistics ---------------------------------------- */

typedef struct pv_drive pv_drive;

typedef struct pv_summary {
    uint32_t sessions;
    uint32_t write_secs;
    uint32_t longest_secs;
    uint32_t words;
    uint32_t chars;
    uint32_t sentences;
    uint32_t newlines;
    uint32_t saves;
    uint32_t created;
    uint32_t pages; /* (words + 249) / 250 */
    uint32_t streak_cur;
    uint32_t streak_best;
    uint32_t days_written;
    uint32_t first_day;
    uint32_t last_day;
    uint32_t seq;
    uint32_t day_count;
    uint8_t drive_id[16];
    uint8_t chain_tag[32];
    int32_t source; /* 0 = "stats.db", 1 = "stats.bak" */
    int32_t both_copies_valid;
} pv_summary;

typedef struct pv_day {
    uint32_t day; /* day number */
    uint32_t words;
    uint32_t secs;
} pv_day;

/* Opens the drive at root: loads its key, reads "stats.db" and "stats.bak" and keeps the newer
 * valid copy. Codes: PV_E_BAD_ARGUMENT, PV_E_IO (no memory), PV_E_NOT_DRIVE, PV_E_NO_STATS
 * (neither copy could be read), PV_E_UNREADABLE (neither copy is valid). Not re-entrant. */
pv_drive* pv_open(const char* root, int32_t* err);

/* Releases the handle and wipes its keys; NULL is ignored. */
void pv_close(pv_drive* drive);

/* Clears *out, then fills it. */
int32_t pv_summary_get(const pv_drive* drive, pv_summary* out);

/* Copies the earliest min(day_count, cap) days, ascending; returns how many. */
int32_t pv_days_get(const pv_drive* drive, pv_day* out, int32_t cap);

/* The statistics as one line of JSON. Returns the full length (without the NUL) whether or not
 * it fitted; writes at most cap - 1 bytes and a NUL when buf is given with cap > 0. */
int32_t pv_export_json(const pv_drive* drive, char* buf, int32_t cap);

/* The drive id as 32 lower-case hex digits and a NUL. */
int32_t pv_drive_id_hex(const pv_drive* drive, char out[33]);

/* The handle's 32-byte upload key, valid until pv_close; NULL for a NULL handle. */
const uint8_t* pv_upload_key(const pv_drive* drive);

/* The upload key as 64 lower-case hex digits and a NUL. */
int32_t pv_upload_key_hex(const pv_drive* drive, char out[65]);

/* The signature of a statistics upload: HMAC-SHA-256 under the upload key of the timestamp's
 * bytes, one ".", and len bytes of body, written as 64 lower-case hex digits and a NUL. A NULL
 * argument or a negative len gives PV_E_BAD_ARGUMENT and leaves out untouched. */
int32_t pv_sign_upload(const pv_drive* drive, const char* timestamp, const void* body, int32_t len,
                       char out[65]);

#ifdef __cplusplus
} /* extern "C" */
#endif

/* The record layouts are part of the interface: pin them. */
#ifdef __cplusplus
static_assert(sizeof(pv_day) == 12, "pv_day is 12 bytes");
static_assert(sizeof(pv_summary) == 17 * 4 + 16 + 32 + 2 * 4, "pv_summary layout");
static_assert(offsetof(pv_summary, drive_id) == 68, "pv_summary.drive_id");
static_assert(offsetof(pv_summary, source) == 116, "pv_summary.source");
#else
_Static_assert(sizeof(pv_day) == 12, "pv_day is 12 bytes");
_Static_assert(sizeof(pv_summary) == 17 * 4 + 16 + 32 + 2 * 4, "pv_summary layout");
_Static_assert(offsetof(pv_summary, drive_id) == 68, "pv_summary.drive_id");
_Static_assert(offsetof(pv_summary, source) == 116, "pv_summary.source");
#endif

#endif /* PV_CORE_H */
