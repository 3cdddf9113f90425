// The member scan on fuzzed answers. Input: the member's name, a NUL, the answer. What it finds
// is never longer than the answer it was found in.
#include "fuzz_common.h"

#include "account/JSON.h"

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView input(data, qsizetype(size));
    const qsizetype split = input.indexOf('\0');
    const QString name = QString::fromUtf8(split < 0 ? input : input.first(split));
    const QString json = QString::fromUtf8(split < 0 ? QByteArrayView() : input.sliced(split + 1));
    FUZZ_CHECK(JSON::field(json, name).size() <= json.size());
    return 0;
}
