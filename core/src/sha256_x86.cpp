// SHA-256 blocks with the x86 SHA extensions. The target attribute keeps the rest of the core
// free of special compiler flags; sha256_shani_available() says whether this code may run.
#include "internal.h"

#if defined(__x86_64__) || defined(__i386__)

#include <cpuid.h>
#include <immintrin.h>

bool sha256_shani_available() {
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    bool ssse3 = c & bit_SSSE3, sse41 = c & bit_SSE4_1;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    return ssse3 && sse41 && (b & bit_SHA);
}

// The instructions keep the state as two registers, ABEF and CDGH, and take four rounds' worth
// of message words plus constants per pair of sha256rnds2. The message schedule runs three
// groups ahead: msg1 starts word group g+3 while group g is hashed, msg2 completes group g+1.
__attribute__((target("sha,sse4.1"))) void sha256_blocks_shani(uint32_t h[8], const uint8_t* blocks,
                                                               size_t count) {
    const __m128i byte_swap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h));
    __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + 4));
    __m128i cdab = _mm_shuffle_epi32(dcba, 0xb1);
    __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1b);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xf0);

    for (; count > 0; count--, blocks += 64) {
        const __m128i abef_in = abef, cdgh_in = cdgh;
        __m128i w[4];
#pragma GCC unroll 16
        for (int g = 0; g < 16; g++) {
            __m128i& cur = w[g & 3];
            if (g < 4) {
                cur = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * g));
                cur = _mm_shuffle_epi8(cur, byte_swap);
            }
            __m128i wk = _mm_add_epi32(
                cur, _mm_load_si128(reinterpret_cast<const __m128i*>(SHA256_K + 4 * g)));
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, wk);
            if (g >= 3 && g < 15) {
                __m128i& next = w[(g + 1) & 3]; // already holds msg1 of groups g-3 and g-2
                next = _mm_add_epi32(next, _mm_alignr_epi8(cur, w[(g + 3) & 3], 4));
                next = _mm_sha256msg2_epu32(next, cur);
            }
            abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(wk, 0x0e));
            if (g >= 1 && g < 13) w[(g - 1) & 3] = _mm_sha256msg1_epu32(w[(g - 1) & 3], cur);
        }
        abef = _mm_add_epi32(abef, abef_in);
        cdgh = _mm_add_epi32(cdgh, cdgh_in);
    }

    __m128i feba = _mm_shuffle_epi32(abef, 0x1b);
    __m128i dchg = _mm_shuffle_epi32(cdgh, 0xb1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(h), _mm_blend_epi16(feba, dchg, 0xf0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(h + 4), _mm_alignr_epi8(dchg, feba, 8));
}

#else

bool sha256_shani_available() {
    return false;
}

// Never chosen on this architecture; kept so that callers link everywhere.
void sha256_blocks_shani(uint32_t h[8], const uint8_t* blocks, size_t count) {
    sha256_blocks_portable(h, blocks, count);
}

#endif
