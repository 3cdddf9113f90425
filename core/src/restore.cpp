// Restoring a version: the only writer of the snapshot store on this side. It appends to the
// history in the store's own formats and never rewrites or removes what the history holds.
#include "internal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t REFS_ROOM = 2047;   // kept refs lines are gathered into at most this much
constexpr size_t REFS_ENOUGH = 1919; // and gathering stops once more than this is gathered

// The two folders a restore writes in, opened once without following a link below the root.
struct doc_folders {
    int root = -1; // the drive root: the live document
    int dir = -1;  // .pvv/DOC: the versions, the log, refs

    doc_folders() = default;
    doc_folders(const doc_folders&) = delete;
    doc_folders& operator=(const doc_folders&) = delete;
    ~doc_folders() {
        if (root >= 0) close(root);
        if (dir >= 0) close(dir);
    }
};

// -1 when either folder cannot be opened: missing, or a link or not a folder at ".pvv" or DOC.
int open_folders(const pv_history* h, doc_folders* f) {
    char rel[512];
    if (join3(rel, sizeof rel, ".pvv", h->doc, nullptr) != 0) return -1;
    f->root = open_root(h->root);
    if (f->root < 0) return -1;
    f->dir = open_folder_beneath(f->root, rel);
    return f->dir < 0 ? -1 : 0;
}

// True when nothing is at NAME yet, or a regular file: what the restore may create or replace.
bool absent_or_plain(int dirfd, const char* name) {
    struct stat st;
    if (fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    return S_ISREG(st.st_mode);
}

// The first entry holding the highest id: the parent of whatever the restore adds.
pv_history_entry newest_entry(const pv_history* h) {
    int32_t best = 0, best_id = history_id(h, 0);
    for (int32_t i = 1; i < h->count; i++) {
        const int32_t id = history_id(h, i);
        if (id > best_id) best = i, best_id = id;
    }
    return history_entry(h, best);
}

// "%04d-" id, the first 13 characters of when (date and hour), the document's extension.
void version_name(char out[64], int32_t id, const char* when, const char* doc) {
    const char* ext = strrchr(doc, '.');
    snprintf(out, 64, "%04d-%.13s%.7s", id, when, ext != nullptr ? ext : ".txt");
}

// Opens a file for writing through open_regular_at: a drive's own files must not be able to send
// the restore's writes to a file outside it, nor hold it up.
FILE* open_for_writing(int dirfd, const char* name, int mode_flags) {
    int fd = open_regular_at(dirfd, name, O_WRONLY | O_CREAT | mode_flags, 0666);
    if (fd < 0) return nullptr;
    FILE* f = fdopen(fd, (mode_flags & O_APPEND) != 0 ? "ab" : "wb");
    if (f == nullptr) close(fd);
    return f;
}

int write_all(FILE* f, const char* data, size_t len) {
    return fwrite(data, 1, len, f) == len && fflush(f) == 0 ? 0 : -1;
}

int write_new_file(int dirfd, const char* name, const char* data, size_t len) {
    FILE* f = open_for_writing(dirfd, name, O_TRUNC);
    if (f == nullptr) return -1;
    int rc = write_all(f, data, len);
    return fclose(f) == 0 ? rc : -1;
}

void temporary_name(char out[300], const char* name) {
    snprintf(out, 300, ".%s.pvtmp", name);
}

// Writes a temporary file beside the target, flushes it to the device and renames it over the
// target, so an unplugged stick holds either the old file or the new one, never half of one.
int replace_file(int dirfd, const char* name, const char* data, size_t len) {
    char tmp[300];
    temporary_name(tmp, name);
    FILE* f = open_for_writing(dirfd, tmp, O_TRUNC);
    if (f == nullptr) return -1;
    struct stat old;
    if (fstatat(dirfd, name, &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode))
        fchmod(fileno(f), old.st_mode & 07777);
    int rc = write_all(f, data, len);
    if (rc == 0) rc = fsync(fileno(f));
    if (fclose(f) != 0) rc = -1;
    if (rc == 0) rc = renameat(dirfd, tmp, dirfd, name);
    if (rc != 0) unlinkat(dirfd, tmp, 0);
    return rc != 0 ? -1 : 0;
}

int append_log_line(int dirfd, const char* line) {
    FILE* f = open_for_writing(dirfd, "history.log", O_APPEND);
    if (f == nullptr) return -1;
    int rc = write_all(f, line, strlen(line));
    return fclose(f) == 0 ? rc : -1;
}

// One version recorded on top of the log: its file, then its line.
struct new_version {
    int32_t id, parent, kind;
    const char* branch;
    const char* when;
    const char* data;
    size_t len;
    char tag[64];
    char file[64];
};

void format_log_line(const new_version& v, char* line, size_t cap) {
    snprintf(line, cap, "%d\t%d\t%s\t%c\t%016llx\t%lu\t%s\t%.23s\t%s\n", v.id, v.parent, v.branch,
             char(v.kind), static_cast<unsigned long long>(fnv1a64(v.data, v.len)),
             static_cast<unsigned long>(v.len), v.file, v.when, v.tag);
}

int write_version_file(const doc_folders& f, const new_version& v) {
    return write_new_file(f.dir, v.file, v.data, v.len);
}

int append_version_line(const doc_folders& f, const new_version& v) {
    char line[512];
    format_log_line(v, line, sizeof line);
    return append_log_line(f.dir, line);
}

// The old refs lines that are kept (non-empty, not the base line), each ended by "\n", then the
// new base line. Returns the text's length.
size_t build_refs(const char* old, long old_len, const char* data, size_t len, char* out,
                  size_t cap) {
    size_t used = 0;
    const char* end = old + old_len;
    for (const char* line = old; line < end && used <= REFS_ENOUGH;) {
        const char* nl = static_cast<const char*>(memchr(line, '\n', size_t(end - line)));
        size_t n = size_t((nl != nullptr ? nl : end) - line);
        if (n > 0 && !(n >= 5 && memcmp(line, "base\t", 5) == 0)) {
            if (used + n + 1 > REFS_ROOM) break;
            memcpy(out + used, line, n);
            out[used + n] = '\n';
            used += n + 1;
        }
        line += n + 1;
    }
    int base = snprintf(out + used, cap - used, "base\t%016llx\t%lu\n",
                        static_cast<unsigned long long>(fnv1a64(data, len)),
                        static_cast<unsigned long>(len));
    return used + size_t(base);
}

int rewrite_refs(const doc_folders& f, const char* data, size_t len) {
    long old_len = 0;
    char* old = slurp_at(f.dir, "refs", &old_len); // a missing refs file counts as empty
    char refs[REFS_ROOM + 64];
    size_t n = build_refs(old != nullptr ? old : "", old != nullptr ? old_len : 0, data, len, refs,
                          sizeof refs);
    free(old);
    return replace_file(f.dir, "refs", refs, n);
}

// The live document when it holds text the newest version does not, so that the restore can
// record it before replacing it; NULL when there is none or it matches. *unsafe is set when it
// exists but cannot be read: replacing it would lose it. A newest version whose file cannot be
// read counts as different, since nothing then proves the live text is saved.
char* live_text_to_keep(const doc_folders& f, const char* doc, const pv_history_entry* newest,
                        long* len, bool* unsafe) {
    *unsafe = false;
    struct stat st;
    if (fstatat(f.root, doc, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        *unsafe = errno != ENOENT;
        return nullptr;
    }
    char* live = slurp_at(f.root, doc, len);
    if (live == nullptr) {
        *unsafe = true;
        return nullptr;
    }
    long saved_len = 0;
    char* saved =
        history_name_ok(newest->file) ? slurp_at(f.dir, newest->file, &saved_len) : nullptr;
    bool same = saved != nullptr && saved_len == *len &&
                fnv1a64(saved, size_t(saved_len)) == fnv1a64(live, size_t(*len));
    free(saved);
    if (same) {
        free(live);
        return nullptr;
    }
    return live;
}

// Every name the restore writes is free or a regular file: a link or a special file at any of
// them fails the restore before it writes anything.
bool targets_are_plain(const doc_folders& f, const char* doc, const new_version* keep,
                       const new_version& v) {
    char tmp_live[300], tmp_refs[300];
    temporary_name(tmp_live, doc);
    temporary_name(tmp_refs, "refs");
    return absent_or_plain(f.root, doc) && absent_or_plain(f.root, tmp_live) &&
           absent_or_plain(f.dir, "history.log") && absent_or_plain(f.dir, "refs") &&
           absent_or_plain(f.dir, tmp_refs) && absent_or_plain(f.dir, v.file) &&
           (keep == nullptr || absent_or_plain(f.dir, keep->file));
}

int32_t restore_onto(const pv_history* h, int32_t id, const char* when, const char* content,
                     size_t content_len) {
    doc_folders f;
    if (open_folders(h, &f) != 0) return PV_E_IO;
    const pv_history_entry newest = newest_entry(h);
    const char* branch = newest.branch[0] != '\0' ? newest.branch : "main";
    long live_len = 0;
    bool unsafe = false;
    char* live = live_text_to_keep(f, h->doc, &newest, &live_len, &unsafe);
    if (unsafe) return PV_E_IO;
    int64_t next = newest.id < 1 ? 1 : int64_t(newest.id) + 1;
    if (next + (live != nullptr ? 1 : 0) > INT32_MAX) {
        free(live);
        return PV_E_BAD_ARGUMENT;
    }
    int32_t parent = newest.id;
    new_version keep{int32_t(next), parent, 'x', branch, when, live, size_t(live_len), {}, {}};
    if (live != nullptr) {
        snprintf(keep.tag, sizeof keep.tag, "kept before restoring version %d", id);
        version_name(keep.file, keep.id, when, h->doc);
        parent = int32_t(next++);
    }
    new_version v{int32_t(next), parent, 't', branch, when, content, content_len, {}, {}};
    snprintf(v.tag, sizeof v.tag, "reverted to version %d", id);
    version_name(v.file, v.id, when, h->doc);
    if (!targets_are_plain(f, h->doc, live != nullptr ? &keep : nullptr, v)) {
        free(live);
        return PV_E_IO;
    }
    if (live != nullptr) {
        bool kept = write_version_file(f, keep) == 0 && append_version_line(f, keep) == 0;
        free(live);
        if (!kept) return PV_E_IO;
    }
    if (write_version_file(f, v) != 0) return PV_E_IO;
    if (replace_file(f.root, h->doc, content, content_len) != 0) return PV_E_IO;
    if (append_version_line(f, v) != 0) return PV_E_IO;
    if (rewrite_refs(f, content, content_len) != 0) return PV_E_IO;
    return PV_OK;
}

} // namespace

int32_t pv_pvv_revert(const pv_history* history, int32_t id, const char* when) {
    if (history == nullptr || when == nullptr) return PV_E_BAD_ARGUMENT;
    char* content = static_cast<char*>(malloc(size_t(HISTORY_MAX_FILE) + 1));
    if (content == nullptr) return PV_E_IO;
    int32_t len = pv_version_read(history, id, content, int32_t(HISTORY_MAX_FILE) + 1);
    int32_t rc = len < 0 ? len : restore_onto(history, id, when, content, size_t(len));
    free(content);
    return rc;
}
