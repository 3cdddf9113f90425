// What this processor offers SHA-256 and which of libcrypto's x86-64 code paths that selects,
// after the features OPENSSL_ia32cap takes away, so a benchmark can say what it measured.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

struct Sha256Cpu {
    std::string features; // "ssse3 avx avx2 bmi1 bmi2 sha_ni", as /proc/cpuinfo names them
    std::string path;     // the code path libcrypto takes
};

inline Sha256Cpu sha256Cpu() {
#if defined(__x86_64__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    __get_cpuid(1, &a, &b, &c, &d);
    uint64_t word0 = uint64_t(c) << 32 | d; // libcrypto's first word: leaf 1, ECX above EDX
    __get_cpuid_count(7, 0, &a, &b, &c, &d);
    uint64_t word1 = uint64_t(c) << 32 | b; // its second: leaf 7, ECX above EBX

    // "~A:~B" clears bits, "A:B" replaces the words (as libcrypto reads it).
    if (const char* env = std::getenv("OPENSSL_ia32cap")) {
        auto apply = [](const char* text, uint64_t& word) {
            const bool clear = *text == '~';
            const uint64_t value = std::strtoull(text + clear, nullptr, 0);
            word = clear ? word & ~value : value;
        };
        if (*env != ':') apply(env, word0);
        if (const char* second = std::strchr(env, ':')) apply(second + 1, word1);
    }
    const auto has = [](uint64_t word, int bit) { return (word >> bit) & 1; };
    const bool ssse3 = has(word0, 32 + 9), avx = has(word0, 32 + 28), intel = has(word0, 30);
    const bool bmi1 = has(word1, 3), avx2 = has(word1, 5), bmi2 = has(word1, 8);
    const bool sha = has(word1, 29), avx512f = has(word1, 16);

    Sha256Cpu cpu;
    const std::pair<bool, const char*> named[] = {
        {ssse3, "ssse3"}, {avx, "avx"},         {avx2, "avx2"}, {bmi1, "bmi1"},
        {bmi2, "bmi2"},   {avx512f, "avx512f"}, {sha, "sha_ni"}};
    for (const auto& [present, name] : named)
        if (present) cpu.features += (cpu.features.empty() ? "" : " ") + std::string(name);
    // libcrypto's order of preference; AVX-512 has no SHA-256 path of its own.
    if (sha)
        cpu.path = "SHA extensions";
    else if (avx2 && bmi1 && bmi2)
        cpu.path = "AVX2 with BMI1/BMI2, no SHA extensions";
    else if (avx && ssse3 && intel)
        cpu.path = "AVX, no SHA extensions";
    else if (ssse3)
        cpu.path = "SSSE3, no SHA extensions";
    else
        cpu.path = "plain integer code";
    return cpu;
#else
    return {"", "not an x86-64 processor"};
#endif
}
