// Linux: zip archives unpacked in-process with libarchive. Every entry name is checked here
// before libarchive sees it, and libarchive's own secure-extraction flags stay on behind that.
#include "platform/Unpack.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace Platform {

namespace {

struct ArchiveFree {
    void operator()(archive* a) const { archive_free(a); }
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

bool copyData(archive* in, archive* out, int64_t& budget) {
    const void* block;
    size_t size;
    la_int64_t offset;
    for (;;) {
        const int rc = archive_read_data_block(in, &block, &size, &offset);
        if (rc == ARCHIVE_EOF) return true;
        if (rc != ARCHIVE_OK) return false;
        budget -= int64_t(size);
        if (budget < 0) return false;
        if (archive_write_data_block(out, block, size, offset) != ARCHIVE_OK) return false;
    }
}

// One entry into folder, or false when it must be refused.
bool extract(archive* in, archive* out, archive_entry* entry, const QByteArray& folder,
             int64_t& budget) {
    const char* rawName = archive_entry_pathname(entry);
    if (rawName == nullptr) return false;
    const QByteArray name(rawName);
    const mode_t type = archive_entry_filetype(entry);
    if (!plainRelative(name) || archive_entry_hardlink(entry) != nullptr) return false;
    if (type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK) return false;
    if (type == AE_IFLNK) {
        const char* target = archive_entry_symlink(entry);
        if (target == nullptr || !linkStaysInside(name, target)) return false;
    }
    if (type == AE_IFREG && archive_entry_size_is_set(entry) && archive_entry_size(entry) > budget)
        return false;
    archive_entry_set_pathname(entry, (folder + '/' + name).constData());
    if (archive_write_header(out, entry) != ARCHIVE_OK) return false;
    if (type == AE_IFREG && !copyData(in, out, budget)) return false;
    return archive_write_finish_entry(out) == ARCHIVE_OK;
}

} // namespace

bool unpackArchive(const QString& archivePath, const QString& folder, const UnpackLimits& limits) {
    Archive in(archive_read_new());
    Archive out(archive_write_disk_new());
    if (!in || !out) return false;
    archive_read_support_format_zip(in.get());
    // The folder prefix is added here, so absolute names are refused by plainRelative above
    // rather than by ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS, which would refuse the prefix too.
    archive_write_disk_set_options(
        out.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                       ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_NO_OVERWRITE);
    const QByteArray path = QFile::encodeName(archivePath);
    if (archive_read_open_filename(in.get(), path.constData(), 64 * 1024) != ARCHIVE_OK)
        return false;

    const QByteArray top = QFile::encodeName(folder);
    int64_t budget = limits.totalBytes, entries = 0;
    for (;;) {
        archive_entry* entry = nullptr;
        const int rc = archive_read_next_header(in.get(), &entry);
        if (rc == ARCHIVE_EOF) break;
        if (rc != ARCHIVE_OK || ++entries > limits.entries) return false;
        if (!extract(in.get(), out.get(), entry, top, budget)) return false;
    }
    return archive_write_close(out.get()) == ARCHIVE_OK;
}

} // namespace Platform
