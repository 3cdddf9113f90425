// The backup manifest's reader on fuzzed text: every path it keeps stays inside the folder, and
// what it reads, written and read again, is the same set of entries, so a save never changes
// what the next run believes it has.
#include "fuzz_common.h"

#include "backup/BackupManifest.h"

using namespace Qt::StringLiterals;

namespace {

// Checked on its own terms here, not with the reader's rule.
bool staysInside(const QString& rel) {
    if (rel.isEmpty() || rel.startsWith(u'/') || rel.contains(QChar(u'\0'))) return false;
    for (const QString& part : rel.split(u'/'))
        if (part.isEmpty() || part == u"."_s || part == u".."_s) return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BackupManifest manifest(u"/nonexistent"_s);
    qsizetype dropped = 0;
    manifest.entries =
        BackupManifest::parse(QString::fromUtf8(QByteArrayView(data, qsizetype(size))), &dropped);
    for (const BackupEntry& entry : manifest.entries) FUZZ_CHECK(staysInside(entry.rel));
    const QByteArray written = manifest.serialized();
    qsizetype droppedAgain = 0;
    const QMap<QString, BackupEntry> reread =
        BackupManifest::parse(QString::fromUtf8(written), &droppedAgain);
    FUZZ_CHECK(droppedAgain == 0);
    FUZZ_CHECK(reread.size() == manifest.entries.size());
    manifest.entries = reread;
    FUZZ_CHECK(manifest.serialized() == written);
    return 0;
}
