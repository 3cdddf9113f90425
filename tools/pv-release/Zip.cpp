/*
 * Packs a folder into a zip archive with libarchive, keeping links as links. packFolder lists the
 * tree, sorts it and passes one path after another to add, which writes the header and, for a
 * regular file, the content. An empty string means success throughout, and the first error stops
 * the loop and is what the caller gets.
 */
#include "Zip.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace Zip {

namespace {

// The deleters let the early returns release libarchive's objects.
struct ArchiveFree {
    void operator()(archive* a) const { archive_free(a); }
};
struct EntryFree {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};

// The text belongs to the archive object, so it is copied while that object still exists.
QString failure(archive* a) {
    return QString::fromLocal8Bit(archive_error_string(a));
}

// One entry: a folder, a file with its content, or a link with its target.
QString add(archive* out, const QString& path, const QString& name) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    // lstat describes a link itself where stat would follow it, so the link test below can
    // succeed.
    if (::lstat(native.constData(), &st) != 0) return path + u": cannot be read"_s;
    std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
    // Brings over the mode and times, so an executable stays executable after unpacking.
    archive_entry_copy_stat(entry.get(), &st);
    archive_entry_set_pathname(entry.get(), QFile::encodeName(name).constData());
    QFile file(path);
    if (S_ISLNK(st.st_mode)) {
        QByteArray target(4096, '\0');
        const ssize_t n = ::readlink(native.constData(), target.data(), size_t(target.size()));
        if (n <= 0) return path + u": cannot read the link"_s;
        // readlink writes no terminating zero and returns the length; truncate cuts the buffer
        // there and terminates it.
        target.truncate(n);
        archive_entry_set_symlink(entry.get(), target.constData());
        // For a link lstat reports the length of its target as the size, but no data follows the
        // header.
        archive_entry_set_size(entry.get(), 0);
    } else if (S_ISREG(st.st_mode)) {
        if (!file.open(QIODevice::ReadOnly)) return path + u": "_s + file.errorString();
    } else if (!S_ISDIR(st.st_mode)) {
        return path + u": not a file, folder or link"_s;
    }
    if (archive_write_header(out, entry.get()) != ARCHIVE_OK) return failure(out);
    // Only the regular file branch opens file, so folders and links are finished here.
    if (!file.isOpen()) return {};
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    for (qint64 got; (got = file.read(buffer.data(), buffer.size())) != 0;) {
        if (got < 0) return path + u": "_s + file.errorString();
        if (archive_write_data(out, buffer.constData(), size_t(got)) != got) return failure(out);
    }
    return {};
}

} // namespace

QString packFolder(const QString& folder, const QString& archivePath) {
    const QDir top(folder);
    const QString base = QFileInfo(top.absolutePath()).fileName();
    QStringList relative;
    // QDir::System also lists links whose target is missing. Links to folders are not followed, so
    // they are stored once and their contents are not.
    QDirIterator it(top.absolutePath(),
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) relative << top.relativeFilePath(it.next());
    std::sort(relative.begin(), relative.end()); // folders before what they hold

    std::unique_ptr<archive, ArchiveFree> out(archive_write_new());
    archive_write_set_format_zip(out.get());
    if (archive_write_open_filename(out.get(), QFile::encodeName(archivePath).constData()) !=
        ARCHIVE_OK)
        return failure(out.get());
    // The folder itself comes first: packing /x/Foo.app gives "Foo.app", then names such as
    // "Foo.app/bin".
    QString error = add(out.get(), top.absolutePath(), base);
    for (const QString& rel : relative) {
        if (!error.isEmpty()) break;
        error = add(out.get(), top.absoluteFilePath(rel), base + u'/' + rel);
    }
    // Closing writes the zip's central directory, so a full disk may show only here. An earlier
    // error is kept, being the cause.
    if (archive_write_close(out.get()) != ARCHIVE_OK && error.isEmpty()) error = failure(out.get());
    return error;
}

} // namespace Zip
