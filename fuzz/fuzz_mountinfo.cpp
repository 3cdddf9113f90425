// The mount-table reader on fuzzed tables: every line is skipped or read, never a crash, and
// what it reports as a user's volume is an absolute folder.
#include "fuzz_common.h"

#include "platform/linux/MountTable.h"

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView table(data, qsizetype(size));
    for (const MountTable::Mount& mount : MountTable::parse(table)) MountTable::isUserVolume(mount);
    const QHash<QString, QString> labels{{u"sdb1"_s, u"PENVALE"_s}};
    for (const Platform::MountedVolume& volume : MountTable::volumes(table, labels))
        FUZZ_CHECK(volume.root.startsWith(u'/'));
    MountTable::unescape(table);
    MountTable::decodeLabel(QString::fromUtf8(table));
    return 0;
}
