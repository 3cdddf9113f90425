// pv_version_compare on up to three fuzzed texts: its answers form an order (each text equals
// itself, swapping the pair flips the sign, and "not older" chains), whatever the bytes.
#include "history_inputs.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string texts[3];
    int n = 0;
    for (size_t i = 0; i < size && n < 3; i++) {
        if (data[i] == 0)
            n++;
        else
            texts[n] += char(data[i]);
    }
    const char* a = texts[0].c_str();
    const char* b = texts[1].c_str();
    const char* c = texts[2].c_str();
    const int32_t ab = pv_version_compare(a, b), bc = pv_version_compare(b, c);
    FUZZ_CHECK(ab >= -1 && ab <= 1);
    FUZZ_CHECK(pv_version_compare(a, a) == 0);
    FUZZ_CHECK(pv_version_compare(b, a) == -ab);
    if (ab >= 0 && bc >= 0) FUZZ_CHECK(pv_version_compare(a, c) >= 0);
    if (ab == 0 && bc == 0) FUZZ_CHECK(pv_version_compare(a, c) == 0);
    FUZZ_CHECK(pv_version_compare(nullptr, a) == pv_version_compare("", a));
    return 0;
}
