// The primitives against libsodium on random inputs of random lengths. The generator has a fixed
// seed, so a failure repeats; the message names the round.
#include "internal.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <random>
#include <vector>

namespace {

// Gives the core and libsodium the same random input and compares the output bytes; for Ed25519,
// libsodium signs and the core verifies. The test framework builds a fresh fixture for each test,
// so a test starts from the same seed whichever others ran before it. Inside a test the draws come
// in sequence, and one call to rng more or less changes the inputs after it. Incremental hashing
// takes its pieces between neighbouring points of random_cuts.
class CryptoOracle : public ::testing::Test {
protected:
    // sodium_init returns 0 the first time, 1 when the library is already set up and -1 on
    // failure, so 1 has to pass too.
    static void SetUpTestSuite() { ASSERT_GE(sodium_init(), 0); }

    std::mt19937_64 rng{0x5eed1234};

    // Gives 0 to n - 1. n must not be 0, as the remainder would be undefined; callers with a
    // length add 1 or check for empty first.
    size_t below(size_t n) { return static_cast<size_t>(rng() % n); }

    std::vector<uint8_t> random_bytes(size_t n) {
        std::vector<uint8_t> out(n);
        for (uint8_t& b : out) b = static_cast<uint8_t>(rng());
        return out;
    }

    // Cut points 0 = c0 <= c1 <= ... <= len, sometimes many small pieces, sometimes few large.
    std::vector<size_t> random_cuts(size_t len) {
        std::vector<size_t> cuts{0};
        // step is 1 to 80 half the time, otherwise 1 to len + 1. Pieces are 0 to step bytes long,
        // so empty updates occur too. For len 0 the list stays {0} and callers make no update at
        // all.
        size_t step = 1 + below(below(2) ? 80 : len + 1);
        while (cuts.back() < len) cuts.push_back(std::min(len, cuts.back() + below(step + 1)));
        return cuts;
    }

    // A length that often sits on a block edge of the given size.
    size_t random_length(size_t max, size_t block) {
        if (below(3) > 0) return below(max + 1);
        // With block 64 and a multiplier of 1 this draws 64, 65 or 66, which the line below lowers
        // to 63, 64 or 65: just under, on and just over the edge. A draw of 0 stays 0 instead of
        // wrapping.
        size_t near_edge = block * below(max / block + 1) + below(3); // edge, edge + 1, edge + 2
        return std::min(max, near_edge > 0 ? near_edge - 1 : 0);
    }
};

std::vector<uint8_t> sodium_sha256(const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out(32);
    crypto_hash_sha256(out.data(), data.data(), data.size());
    return out;
}

TEST_F(CryptoOracle, Sha256BothBlockPathsIncrementalAndOneShot) {
    std::vector<sha256_blocks_fn> paths{sha256_blocks_portable};
    if (sha256_shani_available()) paths.push_back(sha256_blocks_shani);
    for (int round = 0; round < 300; round++) {
        // Rounds 0, 50 and so on up to 250 hash 200000 to 269999 bytes; the others stay within
        // 3000.
        size_t len = round % 50 == 0 ? 200000 + below(70000) : random_length(3000, 64);
        std::vector<uint8_t> data = random_bytes(len);
        const std::vector<uint8_t> expected = sodium_sha256(data);
        std::vector<size_t> cuts = random_cuts(len);
        std::vector<uint8_t> out(32);

        for (size_t p = 0; p < paths.size(); p++) {
            sha256_ctx ctx;
            sha256_init(&ctx);
            for (size_t i = 1; i < cuts.size(); i++)
                sha256_update_with(&ctx, data.data() + cuts[i - 1], cuts[i] - cuts[i - 1],
                                   paths[p]);
            sha256_final_with(&ctx, out.data(), paths[p]);
            EXPECT_EQ(out, expected) << "path " << p << ", round " << round << ", len " << len;
        }

        sha256(data.data(), len, out.data());
        EXPECT_EQ(out, expected) << "one-shot, round " << round;
        pv_sha256(data.data(), len, out.data());
        EXPECT_EQ(out, expected) << "public one-shot, round " << round;
        pv_sha256_ctx pub;
        pv_sha256_init(&pub);
        for (size_t i = 1; i < cuts.size(); i++)
            pv_sha256_update(&pub, data.data() + cuts[i - 1], cuts[i] - cuts[i - 1]);
        pv_sha256_final(&pub, out.data());
        EXPECT_EQ(out, expected) << "public incremental, round " << round;
    }
}

TEST_F(CryptoOracle, Sha256PublicContextCountsPastFourGiB) {
    // Both contexts pretend that 2^32 more bytes went by; the length field must say so in full.
    std::vector<uint8_t> head = random_bytes(100), tail = random_bytes(77), out(32), expected(32);
    pv_sha256_ctx ours;
    crypto_hash_sha256_state theirs;
    pv_sha256_init(&ours);
    crypto_hash_sha256_init(&theirs);
    pv_sha256_update(&ours, head.data(), head.size());
    crypto_hash_sha256_update(&theirs, head.data(), head.size());
    // 2^32 bytes are 2^35 bits, hence the different shifts. The step is a multiple of 64, so the
    // place inside the current block, 100 - 64 = 36, stays right. The final length is 2^32 + 177
    // bytes; a length cut to 32 bits would say 177 and give another digest.
    ours.count += uint64_t(1) << 32;
    theirs.count += uint64_t(1) << 35; // counted in bits
    pv_sha256_update(&ours, tail.data(), tail.size());
    crypto_hash_sha256_update(&theirs, tail.data(), tail.size());
    pv_sha256_final(&ours, out.data());
    crypto_hash_sha256_final(&theirs, expected.data());
    EXPECT_EQ(out, expected);
}

TEST_F(CryptoOracle, Sha512) {
    for (int round = 0; round < 300; round++) {
        size_t len = random_length(2000, 128);
        std::vector<uint8_t> data = random_bytes(len), out(64), expected(64);
        pv_sha512(data.data(), len, out.data());
        crypto_hash_sha512(expected.data(), data.data(), len);
        EXPECT_EQ(out, expected) << "round " << round << ", len " << len;
    }
}

TEST_F(CryptoOracle, HmacSha256RandomKeysAndSplits) {
    for (int round = 0; round < 300; round++) {
        // Key lengths of 0 to 200 fall on both sides of the 64-byte block; beyond it HMAC hashes
        // the key first.
        std::vector<uint8_t> key = random_bytes(below(201)), data = random_bytes(below(600));
        std::vector<uint8_t> out(32), expected(32);
        crypto_auth_hmacsha256_state theirs;
        // data() of an empty vector may be null. libsodium gets the address of this byte with
        // length 0 instead, while the core is handed the pointer as it is.
        uint8_t none = 0;
        crypto_auth_hmacsha256_init(&theirs, key.empty() ? &none : key.data(), key.size());
        crypto_auth_hmacsha256_update(&theirs, data.empty() ? &none : data.data(), data.size());
        crypto_auth_hmacsha256_final(&theirs, expected.data());

        hmac_sha256_ctx ctx;
        hmac_sha256_init(&ctx, key.data(), key.size());
        std::vector<size_t> cuts = random_cuts(data.size());
        for (size_t i = 1; i < cuts.size(); i++)
            hmac_sha256_update(&ctx, data.data() + cuts[i - 1], cuts[i] - cuts[i - 1]);
        hmac_sha256_final(&ctx, out.data());
        EXPECT_EQ(out, expected) << "round " << round << ", key " << key.size();

        hmac_sha256(key.data(), key.size(), data.data(), data.size(), out.data());
        EXPECT_EQ(out, expected) << "one-shot, round " << round;
    }
}

TEST_F(CryptoOracle, ChaCha20WithNonceAndStartingCounter) {
    for (int round = 0; round < 300; round++) {
        size_t len = random_length(1500, 64);
        std::vector<uint8_t> key = random_bytes(32), nonce = random_bytes(12);
        std::vector<uint8_t> data = random_bytes(len), expected(len + 1);
        // Starting counters near the top too, as long as the run itself does not wrap.
        uint32_t blocks = static_cast<uint32_t>((len + 63) / 64);
        // For 65 bytes blocks is 2, so the highest start is 0xfffffffd and the last block used is
        // 0xfffffffe. Wrapping has its own test, CounterWrapsWithoutCarryingIntoTheNonce.
        uint32_t counter = below(2) ? static_cast<uint32_t>(below(1000))
                                    : 0xffffffffu - blocks - static_cast<uint32_t>(below(5));
        if (len > 0) {
            crypto_stream_chacha20_ietf_xor_ic(expected.data(), data.data(), len, nonce.data(),
                                               counter, key.data());
        }
        expected.resize(len);
        // Works in place: data becomes the output, so libsodium must have read it before this
        // line.
        chacha20_xor(key.data(), nonce.data(), counter, data.data(), len);
        EXPECT_EQ(data, expected) << "round " << round << ", len " << len << ", counter "
                                  << counter;
    }
}

struct SodiumKeys {
    uint8_t pk[32], sk[64];
};

TEST_F(CryptoOracle, Ed25519SodiumSignaturesVerifyAndAnyFlippedBitFails) {
    for (int round = 0; round < 16; round++) {
        SodiumKeys keys;
        std::vector<uint8_t> seed = random_bytes(32), msg = random_bytes(below(257));
        crypto_sign_seed_keypair(keys.pk, keys.sk, seed.data());
        uint8_t sig[64];
        crypto_sign_detached(sig, nullptr, msg.data(), msg.size(), keys.sk);
        // ASSERT, because the refusals below prove nothing unless the untouched signature is
        // accepted.
        ASSERT_EQ(pv_ed25519_verify(msg.data(), msg.size(), sig, keys.pk), 1) << round;

        // Bit 300, for example, is bit 4 of byte 37, in the second half of the signature. The same
        // XOR afterwards restores it, so each check sees exactly one wrong bit.
        size_t bit = below(8 * 64);
        sig[bit / 8] ^= uint8_t(1 << bit % 8);
        EXPECT_EQ(pv_ed25519_verify(msg.data(), msg.size(), sig, keys.pk), 0) << round;
        sig[bit / 8] ^= uint8_t(1 << bit % 8);

        bit = below(8 * 32);
        keys.pk[bit / 8] ^= uint8_t(1 << bit % 8);
        EXPECT_EQ(pv_ed25519_verify(msg.data(), msg.size(), sig, keys.pk), 0) << round;
        keys.pk[bit / 8] ^= uint8_t(1 << bit % 8);

        // An empty message has no bit to flip, and below(0) would divide by zero.
        if (!msg.empty()) {
            bit = below(8 * msg.size());
            msg[bit / 8] ^= uint8_t(1 << bit % 8);
            EXPECT_EQ(pv_ed25519_verify(msg.data(), msg.size(), sig, keys.pk), 0) << round;
        }
    }
}

TEST_F(CryptoOracle, Ed25519MessageLimitIs256Bytes) {
    SodiumKeys keys;
    crypto_sign_keypair(keys.pk, keys.sk);
    for (size_t len : {256, 257, 1000}) {
        std::vector<uint8_t> msg = random_bytes(len);
        uint8_t sig[64];
        crypto_sign_detached(sig, nullptr, msg.data(), len, keys.sk);
        // libsodium accepts each length, so a 0 from the core below is due to the length and not
        // to a bad signature.
        ASSERT_EQ(crypto_sign_verify_detached(sig, msg.data(), len, keys.pk), 0);
        EXPECT_EQ(pv_ed25519_verify(msg.data(), len, sig, keys.pk), len <= 256 ? 1 : 0) << len;
    }
}

TEST_F(CryptoOracle, Ed25519TakesSAsIsWithoutRangeCheck) {
    // s + L names the same scalar, so the re-encoding check accepts it (libsodium refuses it).
    static const uint8_t L[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                  0xa2, 0xde, 0xf9, 0xde, 0x14, 0,    0,    0,    0,    0,    0,
                                  0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};
    SodiumKeys keys;
    crypto_sign_keypair(keys.pk, keys.sk);
    std::vector<uint8_t> msg = random_bytes(40);
    uint8_t sig[64];
    crypto_sign_detached(sig, nullptr, msg.data(), msg.size(), keys.sk);
    unsigned carry = 0;
    for (int i = 0; i < 32; i++) {
        // Adds L to the second half of the signature, lowest byte first: 0x20 + 0xed = 0x10d
        // stores 0x0d and carries 1. s is below L, so the sum stays under 2^254 and no carry is
        // left after byte 31.
        carry += sig[32 + i] + L[i];
        sig[32 + i] = uint8_t(carry);
        carry >>= 8;
    }
    EXPECT_NE(crypto_sign_verify_detached(sig, msg.data(), msg.size(), keys.pk), 0);
    EXPECT_EQ(pv_ed25519_verify(msg.data(), msg.size(), sig, keys.pk), 1);
}

} // namespace
