// The mount-table reader on fuzzed tables: every line is skipped or read, never a crash, and
// what it reports as a user's volume is an absolute folder.
#include "fuzz_common.h"

#include "platform/linux/MountTable.h"

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView table(data, qsizetype(size));
    const QHash<QString, QString> labels{{u"sdb1"_s, u"PENVALE"_s}};
    // Reads every line and asks of each mount whether it is a user's volume.
    for (const Platform::MountedVolume& volume : MountTable::volumes(table, labels))
        FUZZ_CHECK(volume.root.startsWith(u'/'));
    MountTable::unescape(table);
    MountTable::decodeLabel(QString::fromUtf8(table));
    return 0;
}
