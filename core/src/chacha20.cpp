// ChaCha20 of RFC 8439: 96-bit nonce, 32-bit block counter, 20 rounds.
#include "internal.h"

namespace {

// The shift is a template argument so that it is a constant even where the optimiser does not
// inline (sanitizer builds would otherwise check a variable shift on every step).
template <int n>
inline uint32_t rotl(uint32_t x) {
    return (x << n) | (x >> (32 - n));
}

inline void quarter_round(uint32_t* s, int a, int b, int c, int d) {
    s[a] += s[b];
    s[d] = rotl<16>(s[d] ^ s[a]);
    s[c] += s[d];
    s[b] = rotl<12>(s[b] ^ s[c]);
    s[a] += s[b];
    s[d] = rotl<8>(s[d] ^ s[a]);
    s[c] += s[d];
    s[b] = rotl<7>(s[b] ^ s[c]);
}

void key_stream_block(const uint32_t input[16], uint8_t out[64]) {
    uint32_t s[16];
    for (int i = 0; i < 16; i++) s[i] = input[i];
    for (int i = 0; i < 10; i++) {
        quarter_round(s, 0, 4, 8, 12);
        quarter_round(s, 1, 5, 9, 13);
        quarter_round(s, 2, 6, 10, 14);
        quarter_round(s, 3, 7, 11, 15);
        quarter_round(s, 0, 5, 10, 15);
        quarter_round(s, 1, 6, 11, 12);
        quarter_round(s, 2, 7, 8, 13);
        quarter_round(s, 3, 4, 9, 14);
    }
    for (int i = 0; i < 16; i++) put_le32(out + 4 * i, s[i] + input[i]);
    wipe(s, sizeof s);
}

} // namespace

void chacha20_xor(const uint8_t key[32], const uint8_t nonce[12], uint32_t counter, uint8_t* buf,
                  size_t len) {
    uint32_t state[16] = {0x61707865, 0x3320646e, 0x79622d32, 0x6b206574};
    for (int i = 0; i < 8; i++) state[4 + i] = le32(key + 4 * i);
    state[12] = counter;
    for (int i = 0; i < 3; i++) state[13 + i] = le32(nonce + 4 * i);

    uint8_t stream[64];
    while (len > 0) {
        key_stream_block(state, stream);
        size_t n = len < sizeof stream ? len : sizeof stream;
        for (size_t i = 0; i < n; i++) buf[i] ^= stream[i];
        buf += n;
        len -= n;
        state[12]++; // wraps at 2^32 without touching the nonce words
    }
    wipe(state, sizeof state);
    wipe(stream, sizeof stream);
}
