// pv_update_message on fuzzed fields, sizes and capacities: it writes nothing past its buffer,
// succeeds exactly when the message and its NUL fit, gives -1 for a negative size and -8 for no
// room, and on success holds the tag and the fields, each ended by a line feed.
#include "history_inputs.h"

#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace history_input;
    if (size < MESSAGE_HEADER) return 0;
    const int32_t cap = le16(data);
    int64_t value = 0;
    for (int i = 0; i < 8; i++) value |= int64_t(uint64_t(data[2 + i]) << (8 * i));
    std::string fields[4];
    int n = 0;
    for (size_t i = MESSAGE_HEADER; i < size && n < 4; i++) {
        if (data[i] == 0)
            n++;
        else
            fields[n] += char(data[i]);
    }
    // Exactly cap bytes, so the sanitizer sees any write past the end.
    std::unique_ptr<char[]> out(new char[size_t(cap > 0 ? cap : 1)]);
    int32_t rc = pv_update_message(fields[0].c_str(), fields[1].c_str(), fields[2].c_str(),
                                   fields[3].c_str(), value, out.get(), cap);

    std::string expected = PV_UPDATE_TAG;
    for (const std::string& f : fields) expected += f + "\n";
    const size_t before_size = expected.size();
    if (value >= 0) expected += std::to_string(value) + "\n";
    if (cap < 2)
        FUZZ_CHECK(rc == PV_E_BAD_ARGUMENT);
    else if (before_size > size_t(cap - 1))
        FUZZ_CHECK(rc == PV_E_BUFFER_TOO_SMALL);
    else if (value < 0)
        FUZZ_CHECK(rc == PV_E_BAD_ARGUMENT);
    else
        FUZZ_CHECK(rc == (expected.size() <= size_t(cap - 1) ? 0 : PV_E_BUFFER_TOO_SMALL));
    if (rc == 0) FUZZ_CHECK(std::string(out.get()) == expected);
    return 0;
}
