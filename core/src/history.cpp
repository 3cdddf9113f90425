// The reader of the snapshot history store: the per-document log, its version files, the live
// document, and the list of documents that have a history.
#include "internal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int32_t FIRST_ROOM = 32;

// Room for every version a log can hold, so the entries are allocated once rather than copied
// as they grow (a log near the size cap holds 300,000 of them): one per line, and no more than
// one per 8 bytes (a version line is at least a digit and seven tabs), so a log of empty lines
// asks for no more than one of versions would.
int32_t room_for_versions(const char* text, long len) {
    int32_t lines = 1;
    const char* end = text + len;
    for (const char* at = text; at < end; lines++) {
        at = static_cast<const char*>(memchr(at, '\n', size_t(end - at)));
        if (at == nullptr) break;
        at++;
    }
    const auto most = int32_t(len / 8 + 1);
    const int32_t room = lines < most ? lines : most;
    return room > FIRST_ROOM ? room : FIRST_ROOM;
}

size_t trimmed_length(const char* base) {
    size_t n = strlen(base);
    while (n > 0 && (base[n - 1] == '/' || base[n - 1] == '\\')) n--;
    return n;
}

// Copies at most cap - 1 bytes of a field into a zeroed destination of cap bytes.
void copy_field(char* dst, size_t cap, const char* src, size_t len) {
    memcpy(dst, src, len < cap - 1 ? len : cap - 1);
}

// The leading decimal number of a field: optional sign, digits; wraps in 32 bits, 0 without.
int32_t leading_int(const char* s, size_t len) {
    size_t i = 0;
    bool negative = false;
    if (i < len && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    uint32_t v = 0;
    for (; i < len && s[i] >= '0' && s[i] <= '9'; i++) v = v * 10 + uint32_t(s[i] - '0');
    return int32_t(negative ? 0u - v : v);
}

uint32_t leading_uint(const char* s, size_t len) {
    uint32_t v = 0;
    for (size_t i = 0; i < len && s[i] >= '0' && s[i] <= '9'; i++)
        v = v * 10 + uint32_t(s[i] - '0');
    return v;
}

struct field {
    const char* text;
    size_t len;
};

// Cuts one log line at its tabs into at most 9 fields; the 9th ends at its own next tab.
// Returns the field count, or 0 for a line that is not a version: empty, a header, fewer than 8
// fields, or a first field that does not begin with a digit.
int split_log_line(const char* line, size_t len, field fields[9]) {
    if (len == 0 || (len >= 3 && memcmp(line, "PVV", 3) == 0)) return 0;
    int n = 0;
    size_t start = 0;
    for (size_t i = 0; i <= len && n < 9; i++) {
        if (i < len && line[i] != '\t') continue;
        fields[n++] = {line + start, i - start};
        start = i + 1;
    }
    if (n < 8 || fields[0].len == 0 || fields[0].text[0] < '0' || fields[0].text[0] > '9') return 0;
    return n;
}

pv_history_entry entry_from_fields(const field* f, int n) {
    pv_history_entry e;
    memset(&e, 0, sizeof e);
    e.id = leading_int(f[0].text, f[0].len);
    e.parent = leading_int(f[1].text, f[1].len);
    copy_field(e.branch, sizeof e.branch, f[2].text, f[2].len);
    e.kind = f[3].len > 0 ? int32_t(static_cast<signed char>(f[3].text[0])) : 0;
    e.length = leading_uint(f[5].text, f[5].len);
    copy_field(e.file, sizeof e.file, f[6].text, f[6].len);
    copy_field(e.when, sizeof e.when, f[7].text, f[7].len);
    if (n == 9) copy_field(e.tag, sizeof e.tag, f[8].text, f[8].len);
    return e;
}

int append_line(pv_history* h, history_line line) {
    if (h->count == h->room) {
        int32_t room = h->room * 2;
        auto* grown =
            static_cast<history_line*>(realloc(h->lines, size_t(room) * sizeof(history_line)));
        if (grown == nullptr) return -1;
        h->lines = grown;
        h->room = room;
    }
    h->lines[h->count++] = line;
    return 0;
}

// Notes where each version's line is; the entries are made from them when asked for, so a log
// of 300,000 versions costs an index of 2.4 MB instead of 62 MB of entries on every open.
int parse_log(pv_history* h) {
    const char* text = h->log;
    const char* end = text + h->log_len;
    for (const char* line = text; line < end;) {
        const char* nl = static_cast<const char*>(memchr(line, '\n', size_t(end - line)));
        size_t line_len = size_t((nl != nullptr ? nl : end) - line);
        field fields[9];
        if (split_log_line(line, line_len, fields) > 0 &&
            append_line(h, {uint32_t(line - text), uint32_t(line_len)}) != 0)
            return -1;
        line += line_len + 1;
    }
    return 0;
}

// Copies a slurped file into the caller's buffer under the version-read contract.
int32_t copy_out(char* data, long len, char* buf, int32_t cap) {
    size_t n = size_t(len) < size_t(cap - 1) ? size_t(len) : size_t(cap - 1);
    memcpy(buf, data, n);
    buf[n] = '\0';
    free(data);
    return int32_t(len);
}

} // namespace

int join3(char* dst, size_t cap, const char* base, const char* a, const char* b) {
    int base_len = int(trimmed_length(base));
    int full = b != nullptr ? snprintf(dst, cap, "%.*s/%s/%s", base_len, base, a, b)
                            : snprintf(dst, cap, "%.*s/%s", base_len, base, a);
    return full >= 0 && size_t(full) < cap ? 0 : -1;
}

namespace {

char* slurp_fd(int fd, long* out_len) {
    if (fd < 0) return nullptr;
    struct stat st;
    char* data = nullptr;
    if (fstat(fd, &st) == 0 && st.st_size <= HISTORY_MAX_FILE) {
        size_t size = size_t(st.st_size);
        data = static_cast<char*>(malloc(size + 1));
        size_t got = 0;
        while (data != nullptr && got < size) {
            ssize_t n = read(fd, data + got, size - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                free(data);
                data = nullptr;
            }
            if (n <= 0) break; // a file that shrank while being read ends where it ends
            got += size_t(n);
        }
        if (data != nullptr) {
            data[got] = '\0';
            *out_len = long(got);
        }
    }
    close(fd);
    return data;
}

} // namespace

char* slurp_at(int dirfd, const char* name, long* out_len) {
    return slurp_fd(open_regular_at(dirfd, name, O_RDONLY, 0), out_len);
}

char* slurp_beneath(const char* root, const char* rel, long* out_len) {
    return slurp_fd(open_beneath(root, rel, O_RDONLY, 0), out_len);
}

int history_name_ok(const char* name) {
    if (name[0] == '\0' || strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return 0;
    return strpbrk(name, "/\\") == nullptr;
}

// An empty handle over the log text (which it takes over), with room for every version the log
// can hold; NULL when memory runs out.
static pv_history* new_history(const char* root, const char* doc, char* log, long len) {
    auto* h = static_cast<pv_history*>(calloc(1, sizeof(pv_history)));
    if (h == nullptr) return nullptr;
    h->room = room_for_versions(log, len);
    h->lines = static_cast<history_line*>(malloc(size_t(h->room) * sizeof(history_line)));
    if (h->lines == nullptr) {
        free(h);
        return nullptr;
    }
    h->log = log;
    h->log_len = len;
    snprintf(h->doc, sizeof h->doc, "%s", doc);
    snprintf(h->root, sizeof h->root, "%s", root);
    return h;
}

pv_history* pv_history_open(const char* root, const char* doc, int32_t* err) {
    int32_t ignored;
    if (err == nullptr) err = &ignored;
    if (root == nullptr || doc == nullptr || !history_name_ok(doc)) {
        *err = PV_E_BAD_ARGUMENT;
        return nullptr;
    }
    char rel[512];
    long len = 0;
    char* log = join3(rel, sizeof rel, ".pvv", doc, "history.log") == 0
                    ? slurp_beneath(root, rel, &len)
                    : nullptr;
    if (log == nullptr) {
        *err = PV_E_NO_HISTORY;
        return nullptr;
    }
    pv_history* h = new_history(root, doc, log, len);
    if (h == nullptr) {
        free(log);
    } else if (parse_log(h) != 0) {
        pv_history_close(h);
        h = nullptr;
    }
    *err = h != nullptr ? PV_OK : PV_E_IO;
    return h;
}

void pv_history_close(pv_history* history) {
    if (history == nullptr) return;
    free(history->log);
    free(history->lines);
    free(history);
}

pv_history_entry history_entry(const pv_history* h, int32_t index) {
    const history_line line = h->lines[index];
    field fields[9];
    const int n = split_log_line(h->log + line.start, line.len, fields);
    return entry_from_fields(fields, n);
}

int32_t history_id(const pv_history* h, int32_t index) {
    const history_line line = h->lines[index];
    return leading_int(h->log + line.start, line.len); // the id is the first field
}

int32_t pv_history_count(const pv_history* history) {
    return history != nullptr ? history->count : 0;
}

int32_t pv_history_get(const pv_history* history, int32_t index, pv_history_entry* out) {
    if (history == nullptr || out == nullptr || index < 0 || index >= history->count)
        return PV_E_BAD_ARGUMENT;
    *out = history_entry(history, index);
    return PV_OK;
}

int32_t pv_version_read(const pv_history* history, int32_t id, char* buf, int32_t cap) {
    if (history == nullptr || buf == nullptr || cap < 1) return PV_E_BAD_ARGUMENT;
    int32_t index = 0;
    while (index < history->count && history_id(history, index) != id) index++;
    if (index == history->count) return PV_E_BAD_ARGUMENT;
    const pv_history_entry e = history_entry(history, index);
    // The log names the file; it must stay a file inside the document's own folder.
    if (!history_name_ok(e.file)) return PV_E_IO;
    char rel[512];
    if (join3(rel, sizeof rel, ".pvv", history->doc, e.file) != 0) return PV_E_IO;
    long len = 0;
    char* data = slurp_beneath(history->root, rel, &len);
    if (data == nullptr) return PV_E_IO;
    return copy_out(data, len, buf, cap);
}

int32_t pv_doc_read(const char* root, const char* doc, char* buf, int32_t cap) {
    if (root == nullptr || doc == nullptr || buf == nullptr || cap < 1 || !history_name_ok(doc))
        return PV_E_BAD_ARGUMENT;
    long len = 0;
    char* data = slurp_beneath(root, doc, &len);
    if (data == nullptr) return PV_E_IO;
    return copy_out(data, len, buf, cap);
}

// ROOT/.pvv opened for listing, refused when ".pvv" is a link.
static DIR* open_history_folder(const char* root) {
    int top = open_root(root);
    if (top < 0) return nullptr;
    int pvv = open_folder_beneath(top, ".pvv");
    close(top);
    if (pvv < 0) return nullptr;
    int listing = openat(pvv, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(pvv);
    DIR* dir = listing >= 0 ? fdopendir(listing) : nullptr;
    if (dir == nullptr && listing >= 0) close(listing);
    return dir;
}

int32_t pv_pvv_docs(const char* root, char* buf, int32_t cap) {
    if (root == nullptr || buf == nullptr || cap < 1) return PV_E_BAD_ARGUMENT;
    buf[0] = '\0';
    DIR* dir = open_history_folder(root);
    if (dir == nullptr) return 0;
    int32_t count = 0;
    size_t used = 0;
    for (struct dirent* d; (d = readdir(dir)) != nullptr;) {
        if (d->d_name[0] == '.') continue;
        // A link is not a document folder: its history would be read from wherever it leads.
        struct stat st;
        if (fstatat(dirfd(dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode))
            continue;
        size_t len = strlen(d->d_name);
        if (used + len + 2 > size_t(cap)) break; // the name, its "\n" and the closing NUL
        memcpy(buf + used, d->d_name, len);
        buf[used + len] = '\n';
        used += len + 1;
        buf[used] = '\0';
        count++;
    }
    closedir(dir);
    return count;
}
