// The backup manifest's reader on fuzzed text: what it reads, written and read again, is the
// same set of entries, so a save never changes what the next run believes it has.
#include "fuzz_common.h"

#include "backup/BackupManifest.h"

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BackupManifest manifest(u"/nonexistent"_s);
    manifest.entries =
        BackupManifest::parse(QString::fromUtf8(QByteArrayView(data, qsizetype(size))));
    const QByteArray written = manifest.serialized();
    const QMap<QString, BackupEntry> reread = BackupManifest::parse(QString::fromUtf8(written));
    FUZZ_CHECK(reread.size() == manifest.entries.size());
    manifest.entries = reread;
    FUZZ_CHECK(manifest.serialized() == written);
    return 0;
}
