// A bundle's signature file, as an archive brings it, on fuzzed text: the reader of its entries
// and its check never fail on bad input, and whatever entries it reads are ones it would write.
#include "fuzz_common.h"

#include "platform/linux/BundleManifest.h"

#include <QList>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)BundleManifest::parseVerified(text);
    // The entries are read from the signed lines, everything before the signature's.
    const qsizetype cut = text.lastIndexOf("\nsignature ");
    const auto entries = BundleManifest::entries(cut >= 0 ? text.left(cut + 1) : text);
    if (!entries) return 0;
    for (const auto& [path, entry] : *entries) {
        // Something below the bundle's top, by a name that shows as it is.
        FUZZ_CHECK(!path.isEmpty());
        for (const QByteArray& name : path.split('/'))
            FUZZ_CHECK(!name.isEmpty() && name != "." && name != "..");
        for (const char c : path) FUZZ_CHECK(uchar(c) >= 0x20 && uchar(c) != 0x7f);
        FUZZ_CHECK(entry.kind == 'd' || entry.kind == 'f' || entry.kind == 'l');
        FUZZ_CHECK(entry.size >= 0);
    }
    return 0;
}
