// The property-list reader on fuzzed XML: a value it accepts is written back as a property list
// that reads again, and writing that second reading gives the same text.
#include "fuzz_common.h"

#include "platform/PropertyList.h"

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto value = PropertyList::parse(QByteArrayView(data, qsizetype(size)));
    if (!value) return 0;
    const QByteArray written = PropertyList::write(*value);
    const auto again = PropertyList::parse(written);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(PropertyList::write(*again) == written);
    return 0;
}
