// SHA-256 of eight messages of the same length at once, one in each 32-bit lane of the AVX2
// registers: where the SHA extensions are missing, this hashes several times as many bytes per
// processor as one message at a time can. The target attribute keeps the rest of the build free
// of special compiler flags; the caller checks that the processor has AVX2.
#include "platform/Sha256Lanes.h"

#include <cstring>

#if defined(__x86_64__)

#include <immintrin.h>

namespace Platform::detail {

namespace {

alignas(32) const uint32_t K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr uint32_t INITIAL[8] = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19,
};

#define PV_AVX2 __attribute__((target("avx2")))

PV_AVX2 inline __m256i rotr(__m256i x, int n) {
    return _mm256_or_si256(_mm256_srli_epi32(x, n), _mm256_slli_epi32(x, 32 - n));
}
PV_AVX2 inline __m256i add(__m256i a, __m256i b) {
    return _mm256_add_epi32(a, b);
}

// Words from..from+7 of the block of each of the eight messages: row j of the 8x8 matrix of
// 32-bit words is message j's, and the transpose gives one vector per word, message j in lane j.
PV_AVX2 void loadWords(const uint8_t* const block[8], size_t from, __m256i w[8]) {
    const __m256i swap = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 3,
                                          2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
    __m256i r[8];
    for (int j = 0; j < 8; j++)
        r[j] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block[j] + 4 * from));
    const __m256i t0 = _mm256_unpacklo_epi32(r[0], r[1]), t1 = _mm256_unpackhi_epi32(r[0], r[1]);
    const __m256i t2 = _mm256_unpacklo_epi32(r[2], r[3]), t3 = _mm256_unpackhi_epi32(r[2], r[3]);
    const __m256i t4 = _mm256_unpacklo_epi32(r[4], r[5]), t5 = _mm256_unpackhi_epi32(r[4], r[5]);
    const __m256i t6 = _mm256_unpacklo_epi32(r[6], r[7]), t7 = _mm256_unpackhi_epi32(r[6], r[7]);
    const __m256i u0 = _mm256_unpacklo_epi64(t0, t2), u1 = _mm256_unpackhi_epi64(t0, t2);
    const __m256i u2 = _mm256_unpacklo_epi64(t1, t3), u3 = _mm256_unpackhi_epi64(t1, t3);
    const __m256i u4 = _mm256_unpacklo_epi64(t4, t6), u5 = _mm256_unpackhi_epi64(t4, t6);
    const __m256i u6 = _mm256_unpacklo_epi64(t5, t7), u7 = _mm256_unpackhi_epi64(t5, t7);
    w[0] = _mm256_permute2x128_si256(u0, u4, 0x20);
    w[1] = _mm256_permute2x128_si256(u1, u5, 0x20);
    w[2] = _mm256_permute2x128_si256(u2, u6, 0x20);
    w[3] = _mm256_permute2x128_si256(u3, u7, 0x20);
    w[4] = _mm256_permute2x128_si256(u0, u4, 0x31);
    w[5] = _mm256_permute2x128_si256(u1, u5, 0x31);
    w[6] = _mm256_permute2x128_si256(u2, u6, 0x31);
    w[7] = _mm256_permute2x128_si256(u3, u7, 0x31);
    for (int i = 0; i < 8; i++) w[i] = _mm256_shuffle_epi8(w[i], swap);
}

// One 64-byte block of each message into the eight states.
PV_AVX2 void compress(__m256i s[8], const uint8_t* const block[8]) {
    __m256i w[16];
    loadWords(block, 0, w);
    loadWords(block, 8, w + 8);
    __m256i a = s[0], b = s[1], c = s[2], d = s[3], e = s[4], f = s[5], g = s[6], h = s[7];
#pragma GCC unroll 64
    for (int t = 0; t < 64; t++) {
        if (t >= 16) {
            const __m256i w15 = w[(t - 15) & 15], w2 = w[(t - 2) & 15];
            const __m256i s0 = _mm256_xor_si256(_mm256_xor_si256(rotr(w15, 7), rotr(w15, 18)),
                                                _mm256_srli_epi32(w15, 3));
            const __m256i s1 = _mm256_xor_si256(_mm256_xor_si256(rotr(w2, 17), rotr(w2, 19)),
                                                _mm256_srli_epi32(w2, 10));
            w[t & 15] = add(add(w[t & 15], s0), add(w[(t - 7) & 15], s1));
        }
        const __m256i big1 =
            _mm256_xor_si256(_mm256_xor_si256(rotr(e, 6), rotr(e, 11)), rotr(e, 25));
        const __m256i ch = _mm256_xor_si256(_mm256_and_si256(e, f), _mm256_andnot_si256(e, g));
        const __m256i t1 = add(add(add(h, big1), add(ch, _mm256_set1_epi32(int(K[t])))), w[t & 15]);
        const __m256i big0 =
            _mm256_xor_si256(_mm256_xor_si256(rotr(a, 2), rotr(a, 13)), rotr(a, 22));
        const __m256i maj =
            _mm256_or_si256(_mm256_and_si256(_mm256_or_si256(a, b), c), _mm256_and_si256(a, b));
        h = g;
        g = f;
        f = e;
        e = add(d, t1);
        d = c;
        c = b;
        b = a;
        a = add(t1, add(big0, maj));
    }
    s[0] = add(s[0], a);
    s[1] = add(s[1], b);
    s[2] = add(s[2], c);
    s[3] = add(s[3], d);
    s[4] = add(s[4], e);
    s[5] = add(s[5], f);
    s[6] = add(s[6], g);
    s[7] = add(s[7], h);
}

} // namespace

PV_AVX2 void sha256EightLanes(const uint8_t* const messages[8], size_t size, Sha256Digest out[8]) {
    __m256i s[8];
    for (int i = 0; i < 8; i++) s[i] = _mm256_set1_epi32(int(INITIAL[i]));
    const uint8_t* block[8];
    const size_t whole = size / 64;
    for (size_t n = 0; n < whole; n++) {
        for (int j = 0; j < 8; j++) block[j] = messages[j] + 64 * n;
        compress(s, block);
    }
    // The tail, the 0x80 and the length in bits: one block or two, as many for every message
    // since their lengths agree.
    const size_t tail = size % 64, last = tail < 56 ? 64 : 128;
    alignas(32) uint8_t ends[8][128];
    for (int j = 0; j < 8; j++) {
        std::memset(ends[j], 0, sizeof ends[j]);
        if (tail > 0) std::memcpy(ends[j], messages[j] + 64 * whole, tail);
        ends[j][tail] = 0x80;
        const uint64_t bits = uint64_t(size) * 8;
        for (int i = 0; i < 8; i++) ends[j][last - 1 - i] = uint8_t(bits >> (8 * i));
    }
    for (size_t at = 0; at < last; at += 64) {
        for (int j = 0; j < 8; j++) block[j] = ends[j] + at;
        compress(s, block);
    }
    alignas(32) uint32_t words[8][8];
    for (int i = 0; i < 8; i++) _mm256_store_si256(reinterpret_cast<__m256i*>(words[i]), s[i]);
    for (int j = 0; j < 8; j++)
        for (int i = 0; i < 8; i++)
            for (int b = 0; b < 4; b++) out[j][4 * i + b] = uint8_t(words[i][j] >> (24 - 8 * b));
}

} // namespace Platform::detail

#else

namespace Platform::detail {

// Never chosen on other processors; kept so that callers link everywhere.
void sha256EightLanes(const uint8_t* const messages[8], size_t size, Sha256Digest out[8]) {
    for (int j = 0; j < 8; j++) out[j] = Sha256::of(messages[j], size);
}

} // namespace Platform::detail

#endif
