// HMAC-SHA-256 (RFC 2104) with a 64-byte block.
#include "internal.h"

#include <cstring>

// Starts a SHA-256 run with the inner-padded key, streams the message into it, then hashes that
// digest behind the outer-padded key; each context serves one init, any updates, then one final.
void hmac_sha256_init(hmac_sha256_ctx* ctx, const void* key, size_t key_len) {
    uint8_t block[64] = {};
    // The zero fill pads short keys: a 20-byte key keeps 44 zero bytes, and a 100-byte key becomes
    // its 32-byte digest plus 32 zeros.
    if (key_len > sizeof block) {
        sha256(key, key_len, block);
    } else if (key_len > 0) {
        std::memcpy(block, key, key_len);
    }
    uint8_t inner_key[64];
    for (int i = 0; i < 64; i++) {
        inner_key[i] = block[i] ^ 0x36;
        ctx->outer_key[i] = block[i] ^ 0x5c;
    }
    sha256_init(&ctx->inner);
    sha256_update(&ctx->inner, inner_key, sizeof inner_key);
    wipe(block, sizeof block);
    wipe(inner_key, sizeof inner_key);
}

void hmac_sha256_update(hmac_sha256_ctx* ctx, const void* data, size_t len) {
    sha256_update(&ctx->inner, data, len);
}

void hmac_sha256_final(hmac_sha256_ctx* ctx, uint8_t out[32]) {
    uint8_t inner_digest[32];
    sha256_final(&ctx->inner, inner_digest);
    sha256_ctx outer;
    sha256_init(&outer);
    sha256_update(&outer, ctx->outer_key, sizeof ctx->outer_key);
    sha256_update(&outer, inner_digest, sizeof inner_digest);
    sha256_final(&outer, out);
    // sha256_final has already wiped both hash contexts, so the outer key and inner digest are
    // what remains to clear.
    wipe(ctx->outer_key, sizeof ctx->outer_key);
    wipe(inner_digest, sizeof inner_digest);
}

void hmac_sha256(const void* key, size_t key_len, const void* data, size_t len, uint8_t out[32]) {
    hmac_sha256_ctx ctx;
    hmac_sha256_init(&ctx, key, key_len);
    hmac_sha256_update(&ctx, data, len);
    hmac_sha256_final(&ctx, out);
}
