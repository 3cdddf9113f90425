// The backup manifest's readers on fuzzed text: every path kept stays inside the folder; what is
// read, written and read again is the same set of entries, so a save never changes what the next
// run believes it has; and the sorted stream a run reads holds the same entries, each path once
// and in byte order, however the lines stand (sorted a few lines at a time, so that several
// sorted runs are merged).
#include "fuzz_common.h"

#include "backup/BackupManifest.h"
#include "platform/FileWalk.h"
#include "platform/Files.h"

#include <string>
#include <sys/mman.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Checked on its own terms here, not with the reader's rule.
bool staysInside(const QString& rel) {
    if (rel.isEmpty() || rel.startsWith(u'/') || rel.contains(QChar(u'\0'))) return false;
    for (const QString& part : rel.split(u'/'))
        if (part.isEmpty() || part == u"."_s || part == u".."_s) return false;
    return true;
}

// The entries of the sorted stream over text, or none when it says the text is damaged.
std::optional<QMap<QString, BackupEntry>> streamed(QByteArrayView text, qsizetype* refused) {
    const Platform::Fd fd(::memfd_create("fuzz", MFD_CLOEXEC));
    FUZZ_CHECK(fd.valid() && Platform::writeAll(fd.get(), text.data(), size_t(text.size())));
    SortedManifest sorted(fd.get(), 256);
    if (sorted.damaged()) return std::nullopt;
    *refused = sorted.refused();
    QMap<QString, BackupEntry> entries;
    for (int pass = 0; pass < 2; pass++) {
        sorted.rewind();
        SortedManifest::Entry e;
        std::string last;
        qsizetype count = 0;
        while (sorted.next(e)) {
            FUZZ_CHECK(count == 0 || last < e.rel);
            last = e.rel;
            ++count;
            const QString rel = QString::fromStdString(e.rel);
            entries.insert(rel, {rel, QString::fromStdString(e.sha), e.size, e.mtime, e.verified});
        }
        FUZZ_CHECK(!sorted.damaged() && count == entries.size());
    }
    return entries;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView text(data, qsizetype(size));
    BackupManifest manifest(u"/nonexistent"_s);
    qsizetype dropped = 0;
    manifest.entries = BackupManifest::parse(QString::fromUtf8(text), &dropped);
    for (const BackupEntry& entry : manifest.entries) FUZZ_CHECK(staysInside(entry.rel));
    const QByteArray written = manifest.serialized();
    qsizetype droppedAgain = 0;
    const QMap<QString, BackupEntry> reread =
        BackupManifest::parse(QString::fromUtf8(written), &droppedAgain);
    FUZZ_CHECK(droppedAgain == 0);
    FUZZ_CHECK(reread.size() == manifest.entries.size());

    qsizetype refused = 0;
    const auto sorted = streamed(text, &refused);
    FUZZ_CHECK(sorted.has_value() == Platform::isUtf8(text));
    if (sorted) FUZZ_CHECK(*sorted == manifest.entries && refused == dropped);

    manifest.entries = reread;
    FUZZ_CHECK(manifest.serialized() == written);
    return 0;
}
