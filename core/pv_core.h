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
 *    open functions, whose handles are released by the matching close function, and the two
 *    calls that say so (pv_diff, pv_pvv_revert), which release what they take before returning.
 *  - Paths are NUL-terminated byte strings; texts are NUL-terminated UTF-8.
 *  - Below the drive root it is given, the core follows no symbolic link and reads or writes
 *    only regular files, opened without blocking: a link, FIFO or device where a drive's file or
 *    folder should be fails like a missing or unwritable one, at once, and nothing is written.
 *  - Not re-entrant: pv_open (the statistics decoder works in one process-wide scratch area) and
 *    pv_diff (one static 4 MiB work area). Calls to either must not overlap; the application makes
 *    them one at a time on its main thread.
 *  - Keys held by a handle are wiped from memory when the handle is closed.
 */
#ifndef PV_CORE_H
#define PV_CORE_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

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

/* ---- Snapshot history, line diff and restore -------------------------------------------- */

/* A document DOC in the drive root has a history when .pvv/DOC is a folder: history.log (one
 * tab-separated line per version, oldest first), one file per version, and refs. Files over
 * 4 MiB (the log, a version, the live document) count as unreadable. A document name must be
 * one plain file name: empty, ".", "..", or a name with '/' or '\\' is refused. */

typedef struct pv_history pv_history;

/* One line of the log. Text fields are NUL-terminated and cut to fit; unused bytes are zero. */
typedef struct pv_history_entry {
    int32_t id;
    int32_t parent;
    int32_t kind;    /* 't' saved point (restores too), 'x' changed elsewhere, else automatic */
    uint32_t length; /* of the version's content, in bytes */
    uint64_t hash;   /* not read from the log: always 0 */
    char branch[32];
    char file[64]; /* the version file's name inside .pvv/DOC */
    char when[24];
    char tag[64]; /* empty when the line has no tag */
} pv_history_entry;

/* Opens ROOT/.pvv/DOC/history.log. Codes: PV_E_BAD_ARGUMENT (missing or refused name),
 * PV_E_NO_HISTORY (the log cannot be read), PV_E_IO (no memory). Lines that are not versions
 * (headers beginning "PVV", empty or short lines) are skipped. */
pv_history* pv_history_open(const char* root, const char* doc, int32_t* err);

/* Releases the handle; NULL is ignored. */
void pv_history_close(pv_history* history);

/* Number of entries; 0 for NULL. */
int32_t pv_history_count(const pv_history* history);

/* Copies entry index (0-based, log order) to *out. */
int32_t pv_history_get(const pv_history* history, int32_t index, pv_history_entry* out);

/* Reads the version file of the first entry with this id. Returns the file's full length and
 * writes its first min(length, cap - 1) bytes and a NUL; a result above cap - 1 means the copy
 * was cut. PV_E_BAD_ARGUMENT when no entry has the id; PV_E_IO when the file cannot be read or
 * its name is not a plain file name (buf is then untouched). */
int32_t pv_version_read(const pv_history* history, int32_t id, char* buf, int32_t cap);

/* The same contract for the live document ROOT/DOC. */
int32_t pv_doc_read(const char* root, const char* doc, char* buf, int32_t cap);

/* The names of the documents with a history, each followed by "\n", in the file system's order,
 * as many as fit whole in buf (always NUL-terminated). Returns how many; 0 without .pvv. A link
 * inside .pvv is not a document folder. */
int32_t pv_pvv_docs(const char* root, char* buf, int32_t cap);

typedef struct pv_diff_row {
    int32_t op;     /* 0 equal, 1 change, 2 delete, 3 add */
    int32_t a_line; /* 0-based line of the first text, -1 for an add */
    int32_t b_line; /* 0-based line of the second text, -1 for a delete */
} pv_diff_row;

/* Line diff of a (alen bytes) and b (blen bytes) by longest common subsequence; a "\r\n" line
 * end equals "\n". Returns the row count. PV_E_IO when the texts need more than the 4 MiB work
 * area (two texts of 1,019 lines fit) or more than maxrows rows; rows is then untouched.
 * Allocates one temporary array of maxrows rows. Not re-entrant: every call works in the same
 * static 4 MiB area, so calls must not overlap. */
int32_t pv_diff(const char* a, int32_t alen, const char* b, int32_t blen, pv_diff_row* rows,
                int32_t maxrows);

/* Puts version id back as the live document and records that as a new version (kind 't', tag
 * "reverted to version ID") on top of the log; refs gets the new base. If the live document
 * holds text the newest version does not, it is first recorded as a version of its own (kind
 * 'x'), so a restore never loses what is on the drive. The live document and refs are replaced
 * atomically, and nothing is written through a symbolic link. when is the local time as
 * "yyyy-MM-dd HH:mm:ss". PV_E_BAD_ARGUMENT for an id no entry has (nothing written); PV_E_IO
 * when a file cannot be read or written. The handle is not updated: open the history again to
 * see the new version. Allocates its work buffers. */
int32_t pv_pvv_revert(const pv_history* history, int32_t id, const char* when);

/* ---- Update message and version order ---------------------------------------------------- */

/* The 13 bytes that start every signed update message; the release-signing tool puts the same
 * bytes in front of the fields it signs. */
#define PV_UPDATE_TAG "PenvaleUpd/1\n"
#define PV_UPDATE_TAG_LEN 13

/* Builds TAG platform \n channel \n version \n sha256 \n size \n and a NUL into out. Fields are
 * copied unchanged up to their NUL. PV_E_BAD_ARGUMENT for a NULL, cap < 2 or a negative size;
 * PV_E_BUFFER_TOO_SMALL when the message is longer than cap - 1 (out is then unusable). */
int32_t pv_update_message(const char* platform, const char* channel, const char* version,
                          const char* sha256, int64_t size, char* out, int32_t cap);

/* 1 when sig is a valid Ed25519 signature of the message (its bytes up to the NUL) under pk;
 * 0 otherwise, also for any NULL. */
int32_t pv_update_verify(const char* msg, const uint8_t sig[64], const uint8_t pk[32]);

/* Compares major.minor.patch: 1 when a is newer, -1 when older, 0 when equal. Missing parts
 * are 0; anything after the third part, or after a character that is neither digit nor '.',
 * is ignored. NULL counts as "". */
int32_t pv_version_compare(const char* a, const char* b);

/* ---- Privileged launch ------------------------------------------------------------------ */

/* Statuses of pv_authorized_exec. They are the authorization service's own numbers, not PV_E_*
 * codes: 0 means the tool is running. */
#define PV_AUTH_OK 0
#define PV_AUTH_INVALID_POINTER (-60002)
#define PV_AUTH_DENIED (-60005)
#define PV_AUTH_CANCELED (-60006)
#define PV_AUTH_TOOL_FAILED (-60031)

/* Starts tool with administrator rights and exactly the arguments arg1 and arg2: through pkexec
 * (the system's password dialog), directly when the process is already root, or through the
 * program named by PV_ELEVATE, which takes pkexec's place (tests act out the dialog with it).
 * The tool must print one line as soon as it starts; the call blocks until that line arrives
 * or the tool ends. On PV_AUTH_OK *channel is a stream of the tool's standard output, after the
 * first line, and also its standard input, on which the caller never writes: fclose it when
 * done, which tells the tool its parent has gone. Otherwise *channel is untouched and nothing
 * runs: PV_AUTH_CANCELED when the dialog was dismissed (pkexec's exit status 126),
 * PV_AUTH_DENIED for any other end before the first line, PV_AUTH_TOOL_FAILED when the
 * elevation tool cannot be started, PV_AUTH_INVALID_POINTER for a NULL argument. The child is
 * reaped by a thread of its own once it ends. */
int32_t pv_authorized_exec(const char* tool, const char* arg1, const char* arg2, FILE** channel);

#ifdef __cplusplus
} /* extern "C" */
#endif

/* The record layouts are part of the interface: pin them. */
#ifdef __cplusplus
static_assert(sizeof(pv_day) == 12, "pv_day is 12 bytes");
static_assert(sizeof(pv_summary) == 17 * 4 + 16 + 32 + 2 * 4, "pv_summary layout");
static_assert(offsetof(pv_summary, drive_id) == 68, "pv_summary.drive_id");
static_assert(offsetof(pv_summary, source) == 116, "pv_summary.source");
static_assert(sizeof(pv_history_entry) == 208, "pv_history_entry layout");
static_assert(offsetof(pv_history_entry, hash) == 16, "pv_history_entry.hash");
static_assert(offsetof(pv_history_entry, file) == 56, "pv_history_entry.file");
static_assert(offsetof(pv_history_entry, when) == 120, "pv_history_entry.when");
static_assert(offsetof(pv_history_entry, tag) == 144, "pv_history_entry.tag");
static_assert(sizeof(pv_diff_row) == 12, "pv_diff_row is 12 bytes");
static_assert(sizeof(PV_UPDATE_TAG) - 1 == PV_UPDATE_TAG_LEN, "update tag length");
#else
_Static_assert(sizeof(pv_day) == 12, "pv_day is 12 bytes");
_Static_assert(sizeof(pv_summary) == 17 * 4 + 16 + 32 + 2 * 4, "pv_summary layout");
_Static_assert(offsetof(pv_summary, drive_id) == 68, "pv_summary.drive_id");
_Static_assert(offsetof(pv_summary, source) == 116, "pv_summary.source");
_Static_assert(sizeof(pv_history_entry) == 208, "pv_history_entry layout");
_Static_assert(offsetof(pv_history_entry, hash) == 16, "pv_history_entry.hash");
_Static_assert(offsetof(pv_history_entry, file) == 56, "pv_history_entry.file");
_Static_assert(offsetof(pv_history_entry, when) == 120, "pv_history_entry.when");
_Static_assert(offsetof(pv_history_entry, tag) == 144, "pv_history_entry.tag");
_Static_assert(sizeof(pv_diff_row) == 12, "pv_diff_row is 12 bytes");
_Static_assert(sizeof(PV_UPDATE_TAG) - 1 == PV_UPDATE_TAG_LEN, "update tag length");
#endif

#endif /* PV_CORE_H */
