// Linux: zip archives unpacked in-process with libarchive. Every entry name is checked here
// before libarchive sees it, and libarchive's own secure-extraction flags stay on behind that.
#include "platform/Unpack.h"

#include "platform/linux/BundleManifest.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QSet>

#include <archive.h>
#include <archive_entry.h>
#include <dlfcn.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>

namespace Platform {

namespace {

// libarchive, opened the first time an archive is read: only installing an update needs it, so
// the window does not load it (and the compression libraries behind it) when it starts.
#define PV_ARCHIVE_FUNCTIONS(X)                                                                    \
    X(archive_entry_filetype)                                                                      \
    X(archive_entry_hardlink)                                                                      \
    X(archive_entry_pathname)                                                                      \
    X(archive_entry_set_pathname)                                                                  \
    X(archive_entry_size)                                                                          \
    X(archive_entry_size_is_set)                                                                   \
    X(archive_entry_symlink)                                                                       \
    X(archive_free)                                                                                \
    X(archive_read_data)                                                                           \
    X(archive_read_data_block)                                                                     \
    X(archive_read_new)                                                                            \
    X(archive_read_next_header)                                                                    \
    X(archive_read_open_filename)                                                                  \
    X(archive_read_support_format_zip)                                                             \
    X(archive_write_close)                                                                         \
    X(archive_write_data_block)                                                                    \
    X(archive_write_disk_new)                                                                      \
    X(archive_write_disk_set_options)                                                              \
    X(archive_write_finish_entry)                                                                  \
    X(archive_write_header)

struct LibArchive {
#define X(name) decltype(&::name) name = nullptr;
    PV_ARCHIVE_FUNCTIONS(X)
#undef X
};

std::optional<LibArchive> openLibArchive() {
    void* library = dlopen("libarchive.so.13", RTLD_NOW | RTLD_LOCAL);
    if (!library) return std::nullopt;
    LibArchive functions;
#define X(name)                                                                                    \
    functions.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name));                   \
    if (!functions.name) return std::nullopt;
    PV_ARCHIVE_FUNCTIONS(X)
#undef X
    return functions;
}

const std::optional<LibArchive>& libArchive() {
    static const std::optional<LibArchive> opened = openLibArchive();
    return opened;
}

// Only reached once an entry point has found the library.
const LibArchive& la() {
    return *libArchive();
}

struct ArchiveFree {
    void operator()(archive* a) const { la().archive_free(a); }
};
using Archive = std::unique_ptr<archive, ArchiveFree>;

// A relative path whose every component is a plain name.
bool plainRelative(const QByteArray& path) {
    if (path.isEmpty() || path.startsWith('/')) return false;
    for (const QByteArray& part : path.split('/'))
        if (part == "..") return false;
    return true;
}

// A link at entry path rel pointing at target stays inside the folder: the target is relative
// and, read from the link's own folder, never climbs above the top.
bool linkStaysInside(const QByteArray& rel, const QByteArray& target) {
    if (target.isEmpty() || target.startsWith('/')) return false;
    QList<QByteArray> parts = rel.split('/');
    parts.removeLast();
    qsizetype depth = 0;
    for (const QByteArray& part : parts)
        if (!part.isEmpty() && part != ".") ++depth;
    for (const QByteArray& part : target.split('/')) {
        if (part == "..")
            --depth;
        else if (!part.isEmpty() && part != ".")
            ++depth;
        if (depth < 0) return false;
    }
    return true;
}

// Copies an entry's data within both limits; overLimit tells when its own limit was the one passed.
bool copyData(archive* in, archive* out, int64_t& budget, int64_t entryLimit, bool& overLimit) {
    const void* block;
    size_t size;
    la_int64_t offset;
    for (;;) {
        const int rc = la().archive_read_data_block(in, &block, &size, &offset);
        if (rc == ARCHIVE_EOF) return true;
        if (rc != ARCHIVE_OK) return false;
        budget -= int64_t(size);
        entryLimit -= int64_t(size);
        overLimit = entryLimit < 0;
        if (budget < 0 || overLimit) return false;
        if (la().archive_write_data_block(out, block, size, offset) != ARCHIVE_OK) return false;
    }
}

QByteArray nameOf(archive_entry* entry) {
    const char* raw = la().archive_entry_pathname(entry);
    return raw ? QByteArray(raw) : QByteArray();
}

// Whether an entry may be unpacked at all, whatever it holds: a plain relative name, a file,
// folder or link, a link that stays inside, and no path through a link named before.
bool safeEntry(archive_entry* entry, QSet<QByteArray>& links) {
    const QByteArray name = nameOf(entry);
    const mode_t type = la().archive_entry_filetype(entry);
    if (!plainRelative(name) || la().archive_entry_hardlink(entry) != nullptr) return false;
    if (type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK) return false;
    for (qsizetype slash = name.indexOf('/'); slash > 0; slash = name.indexOf('/', slash + 1))
        if (links.contains(name.left(slash))) return false;
    if (type == AE_IFLNK) {
        const char* target = la().archive_entry_symlink(entry);
        if (target == nullptr || !linkStaysInside(name, target)) return false;
        QByteArray link = name;
        while (link.endsWith('/')) link.chop(1);
        links.insert(link);
    }
    return true;
}

// One entry into folder, its file data held to entryLimit bytes; false when it must be refused.
bool extract(archive* in, archive* out, archive_entry* entry, const QByteArray& folder,
             int64_t& budget, int64_t entryLimit, bool& overLimit) {
    const QByteArray name = nameOf(entry);
    const mode_t type = la().archive_entry_filetype(entry);
    if (type == AE_IFREG && la().archive_entry_size_is_set(entry)) {
        const int64_t announced = la().archive_entry_size(entry);
        overLimit = announced > entryLimit;
        if (overLimit || announced > budget) return false;
    }
    la().archive_entry_set_pathname(entry, (folder + '/' + name).constData());
    if (la().archive_write_header(out, entry) != ARCHIVE_OK) return false;
    if (type == AE_IFREG && !copyData(in, out, budget, entryLimit, overLimit)) return false;
    return la().archive_write_finish_entry(out) == ARCHIVE_OK;
}

// Both null where libarchive is missing: nothing can be unpacked then.
Archive openArchive(const QString& archivePath) {
    if (!libArchive()) return nullptr;
    Archive in(la().archive_read_new());
    if (!in) return in;
    la().archive_read_support_format_zip(in.get());
    const QByteArray path = QFile::encodeName(archivePath);
    if (la().archive_read_open_filename(in.get(), path.constData(), 64 * 1024) != ARCHIVE_OK)
        in.reset();
    return in;
}

Archive diskWriter() {
    if (!libArchive()) return nullptr;
    Archive out(la().archive_write_disk_new());
    // The folder prefix is added here, so absolute names are refused by plainRelative above
    // rather than by ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS, which would refuse the prefix too.
    if (out)
        la().archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME |
                                                           ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                           ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                           ARCHIVE_EXTRACT_NO_OVERWRITE);
    return out;
}

// What may be written for an entry: a byte limit for its data, or none to stop.
using EntryRule = std::function<std::optional<int64_t>(archive_entry*)>;

// False when anything stopped the unpacking; overLimit tells when an entry held more than its
// rule allowed.
bool unpackWith(const QString& archivePath, const QString& folder, const UnpackLimits& limits,
                const EntryRule& rule, bool& overLimit) {
    Archive in = openArchive(archivePath);
    Archive out = diskWriter();
    if (!in || !out) return false;
    const QByteArray top = QFile::encodeName(folder);
    int64_t budget = limits.totalBytes, entries = 0;
    QSet<QByteArray> links;
    for (;;) {
        archive_entry* entry = nullptr;
        const int rc = la().archive_read_next_header(in.get(), &entry);
        if (rc == ARCHIVE_EOF) break;
        if (rc != ARCHIVE_OK || ++entries > limits.entries || !safeEntry(entry, links))
            return false;
        const std::optional<int64_t> allowed = rule(entry);
        if (!allowed || !extract(in.get(), out.get(), entry, top, budget, *allowed, overLimit))
            return false;
    }
    return la().archive_write_close(out.get()) == ARCHIVE_OK;
}

// The top folder of an entry's name and the rest below it ("" for the folder itself).
std::pair<QByteArray, QByteArray> splitTop(QByteArray name) {
    while (name.endsWith('/')) name.chop(1);
    const qsizetype slash = name.indexOf('/');
    if (slash < 0) return {name, {}};
    return {name.left(slash), name.mid(slash + 1)};
}

constexpr int64_t signatureLimit = 16 << 20;

struct Bundle {
    std::map<QByteArray, BundleManifest::Entry> entries;
    QByteArray signatureFile;
};

// First pass: every entry's name and kind, and the signature file of each bundle, verified.
// False when an entry is unsafe; a bundle whose signature file does not verify is left out.
bool readSignatures(const QString& archivePath, const UnpackLimits& limits,
                    std::map<QByteArray, Bundle>& bundles) {
    Archive in = openArchive(archivePath);
    if (!in) return false;
    QSet<QByteArray> links;
    int64_t entries = 0;
    for (;;) {
        archive_entry* entry = nullptr;
        const int rc = la().archive_read_next_header(in.get(), &entry);
        if (rc == ARCHIVE_EOF) break;
        if (rc != ARCHIVE_OK || ++entries > limits.entries || !safeEntry(entry, links))
            return false;
        const auto [top, rel] = splitTop(nameOf(entry));
        if (!top.endsWith(".app") || rel != BundleManifest::fileName ||
            la().archive_entry_filetype(entry) != AE_IFREG || bundles.count(top))
            continue;
        QByteArray text;
        char block[64 * 1024];
        for (la_ssize_t n; (n = la().archive_read_data(in.get(), block, sizeof block)) > 0;) {
            text.append(block, n);
            if (text.size() > signatureLimit) break;
        }
        const auto found = BundleManifest::parseVerified(text);
        const auto listed = found ? BundleManifest::entries(found->manifest) : std::nullopt;
        if (listed) bundles[top] = {*listed, text};
    }
    return true;
}

bool sameKind(mode_t type, char kind) {
    return (type == AE_IFREG && kind == 'f') || (type == AE_IFDIR && kind == 'd') ||
           (type == AE_IFLNK && kind == 'l');
}

} // namespace

bool unpackArchive(const QString& archivePath, const QString& folder, const UnpackLimits& limits) {
    bool overLimit = false;
    return unpackWith(
        archivePath, folder, limits,
        [](archive_entry*) { return std::numeric_limits<int64_t>::max(); }, overLimit);
}

BundleUnpack unpackBundle(const QString& archivePath, const QString& folder,
                          const UnpackLimits& limits) {
    std::map<QByteArray, Bundle> bundles;
    if (!readSignatures(archivePath, limits, bundles)) return BundleUnpack::refused;
    // Set only when the rule stops at an entry: outside every bundle, or not as its bundle's
    // signature file lists it.
    std::optional<BundleUnpack> stoppedBy;
    const auto stop = [&](BundleUnpack why) -> std::optional<int64_t> {
        stoppedBy = why;
        return std::nullopt;
    };
    const auto rule = [&](archive_entry* entry) -> std::optional<int64_t> {
        const auto [top, rel] = splitTop(nameOf(entry));
        const mode_t type = la().archive_entry_filetype(entry);
        if (!top.endsWith(".app")) return stop(BundleUnpack::refused);
        const auto bundle = bundles.find(top);
        if (bundle == bundles.end()) return stop(BundleUnpack::notAsSigned);
        if (rel.isEmpty()) return type == AE_IFDIR ? 0 : stop(BundleUnpack::notAsSigned);
        if (rel == BundleManifest::fileName) {
            if (type != AE_IFREG) return stop(BundleUnpack::notAsSigned);
            return bundle->second.signatureFile.size();
        }
        const auto listed = bundle->second.entries.find(rel);
        if (listed == bundle->second.entries.end() || !sameKind(type, listed->second.kind))
            return stop(BundleUnpack::notAsSigned);
        if (type == AE_IFLNK && la().archive_entry_symlink(entry) != listed->second.target)
            return stop(BundleUnpack::notAsSigned);
        return type == AE_IFREG ? listed->second.size : 0;
    };
    bool overListed = false;
    if (unpackWith(archivePath, folder, limits, rule, overListed)) return BundleUnpack::unpacked;
    // More than the signature file lists is not as signed; a refusal by the rule keeps its own
    // verdict; anything else the archive did wrong.
    if (overListed) return BundleUnpack::notAsSigned;
    return stoppedBy.value_or(BundleUnpack::refused);
}

} // namespace Platform
