// SHA-256 (FIPS 180-4): the portable block function, the streaming steps shared by the internal
// and the public context, and the choice of block function for this processor.
#include "internal.h"

#include <cstring>

// The round constants, shared with the accelerated path (aligned for its vector loads).
alignas(16) const uint32_t SHA256_K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

namespace {

// start() copies the array by its full size, so h in either context has to be eight 32-bit words.
constexpr uint32_t INITIAL[8] = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19,
};

// n must stay between 1 and 31, since a shift by 32 is undefined; the rounds and the schedule pass
// constants from 2 to 25.
inline uint32_t rotr(uint32_t x, int n) {
    return (x >> n) | (x << (32 - n));
}
// Each byte is widened before its shift, because a plain promoted int would overflow for p[0] of
// 0x80 or more. Bytes 01 02 03 04 give 0x01020304 whatever the host byte order or the alignment of
// p.
inline uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
inline void put_be32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (24 - 8 * i));
}

// One round with the working variables named by position; the caller rotates the names instead
// of moving eight values around.
#define SHA256_ROUND(a, b, c, d, e, f, g, h, i)                                                    \
    do {                                                                                           \
        uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) +        \
                      SHA256_K[i] + w[i];                                                          \
        uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));    \
        d += t1;                                                                                   \
        h = t1 + t2;                                                                               \
    } while (0)

// The processor is probed on the first call only: the static local is initialised once, even with
// several threads arriving together, and later calls just return the pointer.
sha256_blocks_fn chosen_blocks() {
    static const sha256_blocks_fn fn =
        sha256_shani_available() ? sha256_blocks_shani : sha256_blocks_portable;
    return fn;
}

// The streaming steps, shared by sha256_ctx (32-bit count) and pv_sha256_ctx (64-bit count).
template <class Ctx>
void start(Ctx* ctx) {
    std::memcpy(ctx->h, INITIAL, sizeof INITIAL);
    ctx->count = 0;
    ctx->fill = 0;
}

// Tops up a partly filled buffer first, then hashes whole blocks straight from the caller's memory
// and keeps the remainder. Between calls fill is 0 to 63, which finish() relies on. For example,
// with fill 60 and len 200, 4 bytes complete the buffer, 192 go through as three blocks and 4 are
// kept.
template <class Ctx>
void absorb(Ctx* ctx, const uint8_t* p, size_t len, sha256_blocks_fn blocks) {
    if (len == 0) return; // data may then be NULL
    // Counts bytes and wraps at the width of the field, so a message fed through the 32-bit
    // context must stay below 4 GiB.
    ctx->count += static_cast<decltype(ctx->count)>(len);
    if (ctx->fill > 0) {
        size_t take = 64 - ctx->fill < len ? 64 - ctx->fill : len;
        std::memcpy(ctx->buf + ctx->fill, p, take);
        ctx->fill += static_cast<uint32_t>(take);
        p += take;
        len -= take;
        // The input ran out before the buffer was full. Going on would compress a partial block
        // and lose the fill level.
        if (ctx->fill < 64) return;
        blocks(ctx->h, ctx->buf, 1);
        ctx->fill = 0;
    }
    size_t whole = len / 64;
    if (whole > 0) blocks(ctx->h, p, whole);
    p += whole * 64;
    len -= whole * 64;
    if (len > 0) std::memcpy(ctx->buf, p, len);
    ctx->fill = static_cast<uint32_t>(len);
}

// Pads with 0x80, zeros and the message length in bits, so that the data ends on a block boundary,
// then writes the digest. A 3-byte message gets the marker, 52 zeros and a length of 24. The
// context is cleared at the end and needs start() before it is used again.
template <class Ctx>
void finish(Ctx* ctx, uint8_t out[32], sha256_blocks_fn blocks) {
    // Widened before the multiplication: 0x20000000 bytes times 8 would come out as 0 in 32 bits.
    uint64_t bits = uint64_t(ctx->count) * 8;
    ctx->buf[ctx->fill++] = 0x80;
    // The last 8 bytes of the final block belong to the length. After 55 buffered bytes the marker
    // brings fill to 56 and one block is enough; after 56 it is 57, so this block is zero-filled
    // and hashed, and the length goes into another.
    if (ctx->fill > 56) {
        std::memset(ctx->buf + ctx->fill, 0, 64 - ctx->fill);
        blocks(ctx->h, ctx->buf, 1);
        ctx->fill = 0;
    }
    std::memset(ctx->buf + ctx->fill, 0, 56 - ctx->fill);
    for (int i = 0; i < 8; i++) ctx->buf[56 + i] = uint8_t(bits >> (56 - 8 * i));
    blocks(ctx->h, ctx->buf, 1);
    for (int i = 0; i < 8; i++) put_be32(out + 4 * i, ctx->h[i]);
    // The context may have held an HMAC key block or secret message bytes.
    wipe(ctx, sizeof *ctx);
}

} // namespace

// Updates h in place, one 64-byte block after another; a count of zero leaves it as it was.
void sha256_blocks_portable(uint32_t h[8], const uint8_t* blocks, size_t count) {
    uint32_t w[64];
    for (; count > 0; count--, blocks += 64) {
        for (int i = 0; i < 16; i++) w[i] = be32(blocks + 4 * i);
        for (int i = 16; i < 64; i++) {
            uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            // Reaches back up to 16 words, so the schedule has to be filled in ascending order.
            // The sums wrap modulo 2^32, as the algorithm requires.
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
        // Each round shifts the roles by one name, so after eight rounds every value is back under
        // its own name. That is why the loop steps by 8 and why a can be added to h[0] below.
        for (int i = 0; i < 64; i += 8) {
            SHA256_ROUND(a, b, c, d, e, f, g, hh, i);
            SHA256_ROUND(hh, a, b, c, d, e, f, g, i + 1);
            SHA256_ROUND(g, hh, a, b, c, d, e, f, i + 2);
            SHA256_ROUND(f, g, hh, a, b, c, d, e, i + 3);
            SHA256_ROUND(e, f, g, hh, a, b, c, d, i + 4);
            SHA256_ROUND(d, e, f, g, hh, a, b, c, i + 5);
            SHA256_ROUND(c, d, e, f, g, hh, a, b, i + 6);
            SHA256_ROUND(b, c, d, e, f, g, hh, a, i + 7);
        }
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
        h[5] += f;
        h[6] += g;
        h[7] += hh;
    }
    // The schedule starts with the message words themselves, which may be key material.
    wipe(w, sizeof w);
}

// Takes the block function from the caller instead of chosen_blocks(), so a given implementation
// can be run whatever the processor would select.
void sha256_update_with(sha256_ctx* ctx, const void* data, size_t len, sha256_blocks_fn blocks) {
    absorb(ctx, static_cast<const uint8_t*>(data), len, blocks);
}

void sha256_final_with(sha256_ctx* ctx, uint8_t out[32], sha256_blocks_fn blocks) {
    finish(ctx, out, blocks);
}

void sha256_init(sha256_ctx* ctx) {
    start(ctx);
}

void sha256_update(sha256_ctx* ctx, const void* data, size_t len) {
    absorb(ctx, static_cast<const uint8_t*>(data), len, chosen_blocks());
}

void sha256_final(sha256_ctx* ctx, uint8_t out[32]) {
    finish(ctx, out, chosen_blocks());
}

void sha256(const void* data, size_t len, uint8_t out[32]) {
    sha256_ctx ctx;
    sha256_init(&ctx);
    sha256_update(&ctx, data, len);
    sha256_final(&ctx, out);
}

// ---- The public streaming form (64-bit count, for files of any size) -----------------------

void pv_sha256_init(pv_sha256_ctx* ctx) {
    if (ctx) start(ctx);
}

void pv_sha256_update(pv_sha256_ctx* ctx, const void* data, size_t len) {
    // NULL data is accepted only with a length of 0; a refused call leaves the context unchanged.
    if (!ctx || (!data && len > 0)) return;
    absorb(ctx, static_cast<const uint8_t*>(data), len, chosen_blocks());
}

void pv_sha256_final(pv_sha256_ctx* ctx, uint8_t out[32]) {
    if (ctx && out) finish(ctx, out, chosen_blocks());
}

void pv_sha256(const void* data, size_t len, uint8_t out[32]) {
    // A refused call returns without writing out, and nothing tells the caller.
    if (!out || (!data && len > 0)) return;
    pv_sha256_ctx ctx;
    pv_sha256_init(&ctx);
    pv_sha256_update(&ctx, data, len);
    pv_sha256_final(&ctx, out);
}
