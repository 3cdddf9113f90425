// hex16_to_u64 on any NUL-terminated text: it succeeds exactly when the first 16 characters are
// hex digits, gives their value (printing it back matches them, case aside), and leaves its
// output alone otherwise.
#include "fuzz_common.h"

#include <cctype>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size); // c_str() adds the NUL
    size_t digits = 0;
    while (digits < 16 && digits < size && std::isxdigit(static_cast<unsigned char>(text[digits])))
        digits++;

    uint64_t v = 0x0123456789abcdefULL;
    int rc = hex16_to_u64(text.c_str(), &v);
    FUZZ_CHECK(rc == (digits == 16 ? 0 : -1));
    if (rc != 0) {
        FUZZ_CHECK(v == 0x0123456789abcdefULL);
        return 0;
    }
    char back[17];
    u64_to_hex16(v, back);
    for (int i = 0; i < 16; i++)
        FUZZ_CHECK(back[i] == std::tolower(static_cast<unsigned char>(text[i])));
    FUZZ_CHECK(back[16] == '\0');
    return 0;
}
