// The primitives against their published test vectors.
#include "internal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs the core's primitives on fixed inputs and compares the results with constants, mostly as
// hex text: unhex turns a table's strings into bytes, and hex turns the output back for a readable
// failure message. Beside the vector tables stand tests of single properties, such as a wiped HMAC
// context, the ChaCha20 counter wrap and hashing in two parts. The tests share only the constant
// ChaCha20 key and nonce, so they can run in any order.
std::vector<uint8_t> unhex(const std::string& text) {
    std::vector<uint8_t> out;
    // The bound i + 1 leaves out an unpaired last digit and is right for an empty string too,
    // where size() - 1 would wrap.
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return out;
}

std::string hex(const uint8_t* p, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; i++) out += {digits[p[i] >> 4], digits[p[i] & 15]};
    return out;
}

std::vector<uint8_t> bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// SHA-256 padding adds a marker byte and 8 length bytes, so 3 + 9 bytes fit in one 64-byte block
// and 56 + 9 = 65 do not.
TEST(Sha256Vectors, Fips180) {
    struct Case {
        std::string message, digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 56 bytes: the padding needs a second block.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    };
    for (const Case& c : cases) {
        uint8_t out[32];
        sha256(c.message.data(), c.message.size(), out);
        EXPECT_EQ(hex(out, 32), c.digest) << '"' << c.message << '"';
        pv_sha256(c.message.data(), c.message.size(), out);
        EXPECT_EQ(hex(out, 32), c.digest) << "public, \"" << c.message << '"';
    }
}

TEST(Sha512Vectors, Fips180) {
    struct Case {
        std::string message, digest;
    } cases[] = {
        {"", "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce"
             "47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e"},
        {"abc", "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
                "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
    };
    for (const Case& c : cases) {
        uint8_t out[64];
        pv_sha512(c.message.data(), c.message.size(), out);
        EXPECT_EQ(hex(out, 64), c.digest) << '"' << c.message << '"';
    }
}

// Keys of 4, 20 and 25 bytes are shorter than the 64-byte block and are padded; at 131 bytes the
// key is hashed first. Names follow the RFC's numbering; its case 5 gives only a shortened MAC,
// while the loop here compares 32 bytes.
TEST(HmacSha256Vectors, Rfc4231) {
    struct Case {
        const char* name;
        std::vector<uint8_t> key, data;
        std::string mac;
    } cases[] = {
        {"1", std::vector<uint8_t>(20, 0x0b), bytes("Hi There"),
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"2", bytes("Jefe"), bytes("what do ya want for nothing?"),
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {"3", std::vector<uint8_t>(20, 0xaa), std::vector<uint8_t>(50, 0xdd),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {"4", unhex("0102030405060708090a0b0c0d0e0f10111213141516171819"),
         std::vector<uint8_t>(50, 0xcd),
         "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {"6 (131-byte key)", std::vector<uint8_t>(131, 0xaa),
         bytes("Test Using Larger Than Block-Size Key - Hash Key First"),
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {"7 (131-byte key, long data)", std::vector<uint8_t>(131, 0xaa),
         bytes("This is a test using a larger than block-size key and a larger than block-size "
               "data. The key needs to be hashed before being used by the HMAC algorithm."),
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
    for (const Case& c : cases) {
        uint8_t out[32];
        hmac_sha256(c.key.data(), c.key.size(), c.data.data(), c.data.size(), out);
        EXPECT_EQ(hex(out, 32), c.mac) << "case " << c.name;
    }
}

// In HMAC the outer block is the key XORed with a constant, so left in memory it would give the
// key away. The context lives on this test's stack and can still be read after final; 64 wiped
// bytes make 128 hex zeros.
TEST(HmacSha256, FinalWipesTheOuterKeyBlock) {
    hmac_sha256_ctx ctx;
    hmac_sha256_init(&ctx, "key", 3);
    hmac_sha256_update(&ctx, "data", 4);
    uint8_t out[32];
    hmac_sha256_final(&ctx, out);
    EXPECT_EQ(hex(ctx.outer_key, 64), std::string(128, '0'));
}

const std::vector<uint8_t> kChachaKey =
    unhex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
const std::vector<uint8_t> kChachaNonce = unhex("000000000000004a00000000");

TEST(ChaCha20Vectors, Rfc8439Section2_4_2) {
    std::vector<uint8_t> buf =
        bytes("Ladies and Gentlemen of the class of '99: If I could offer you only one tip for "
              "the future, sunscreen would be it.");
    // The vector starts at block counter 1, not 0. Its 114 bytes take one whole block and 50 bytes
    // of the next.
    chacha20_xor(kChachaKey.data(), kChachaNonce.data(), 1, buf.data(), buf.size());
    EXPECT_EQ(hex(buf.data(), buf.size()),
              "6e2e359a2568f98041ba0728dd0d6981e97e7aec1d4360c20a27afccfd9fae0b"
              "f91b65c5524733ab8f593dabcd62b3571639d624e65152ab8f530c359f0861d8"
              "07ca0dbf500d6a6156a38e088a22b65e52bc514d16ccf806818ce91ab7793736"
              "5af90bbf74a35be6b40b8eedf2785e42874d");
}

TEST(ChaCha20, TwiceRestoresTheInputAtBlockEdges) {
    for (size_t len : {0, 1, 63, 64, 65}) {
        std::vector<uint8_t> original(len);
        // 7 is odd, so these bytes, 65 at most, all differ and one handled at the wrong place
        // shows up.
        for (size_t i = 0; i < len; i++) original[i] = static_cast<uint8_t>(i * 7 + 1);
        std::vector<uint8_t> buf = original;
        chacha20_xor(kChachaKey.data(), kChachaNonce.data(), 1, buf.data(), len);
        // Two empty vectors are equal, so length 0 is left out. For the rest this catches a cipher
        // that does nothing, which the round trip alone would pass.
        if (len > 0) {
            EXPECT_NE(buf, original) << len;
        }
        // XOR with the same key, nonce and counter cancels itself, so the second call decrypts.
        chacha20_xor(kChachaKey.data(), kChachaNonce.data(), 1, buf.data(), len);
        EXPECT_EQ(buf, original) << len;
    }
}

TEST(ChaCha20, CounterWrapsWithoutCarryingIntoTheNonce) {
    // Two blocks from counter 2^32 - 1 equal block 2^32 - 1 followed by block 0, same nonce.
    std::vector<uint8_t> both(128, 0), last(64, 0), first(64, 0);
    chacha20_xor(kChachaKey.data(), kChachaNonce.data(), 0xffffffffu, both.data(), both.size());
    chacha20_xor(kChachaKey.data(), kChachaNonce.data(), 0xffffffffu, last.data(), last.size());
    chacha20_xor(kChachaKey.data(), kChachaNonce.data(), 0, first.data(), first.size());
    last.insert(last.end(), first.begin(), first.end());
    EXPECT_EQ(both, last);
}

TEST(ConstantTime, Equal) {
    uint8_t a[32], b[32];
    for (int i = 0; i < 32; i++) a[i] = b[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(ct_equal(a, b, 32), 1);
    b[31] ^= 1;
    EXPECT_EQ(ct_equal(a, b, 32), 0);
    // 0x1e ^ 0x81 = 0x9f, which differs from 0x1f only in the top bit; the step before differed
    // only in the lowest. Neither may be lost when the differences are folded into 0 or 1.
    b[31] ^= 0x81;
    EXPECT_EQ(ct_equal(a, b, 32), 0);
    EXPECT_EQ(ct_equal(a, b, 0), 1);
}

TEST(Fnv1a64, PublishedValuesAndParts) {
    EXPECT_EQ(fnv1a64("", 0), FNV1A64_OFFSET);
    EXPECT_EQ(fnv1a64("a", 1), 0xaf63dc4c8601ec8cULL);
    const std::string text = "one line\nanother line\n";
    // The running hash is the whole state, so any split must give the same value; the first and
    // last cuts make one part empty.
    for (size_t cut = 0; cut <= text.size(); cut++) {
        uint64_t h = fnv1a64_update(FNV1A64_OFFSET, text.data(), cut);
        h = fnv1a64_update(h, text.data() + cut, text.size() - cut);
        EXPECT_EQ(h, fnv1a64(text.data(), text.size())) << cut;
    }
}

TEST(Ed25519Vectors, Rfc8032) {
    struct Case {
        const char* name;
        std::string public_key, message, signature;
    } cases[] = {
        {"TEST 1", "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
         "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e06522490155"
         "5fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
        {"TEST 2", "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
         "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
         "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
        {"TEST 3", "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
         "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac"
         "18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a"},
        {"TEST SHA(abc)", "ec172b93ad5e563bf4932c70e1245034c35467ef2efd4d64ebf819683467e2bf",
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
         "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f",
         "dc2a4459e7369633a52b1bf277839a00201009a3efbf3ecb69bea2186c26b589"
         "09351fc9ac90b3ecfdfbc7c66431e0303dca179c138ac17ad9bef1177331a704"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> pk = unhex(c.public_key), msg = unhex(c.message),
                             sig = unhex(c.signature);
        // TEST 1 has an empty message, whose data() may be null with length 0; that must still
        // verify.
        EXPECT_EQ(pv_ed25519_verify(msg.data(), msg.size(), sig.data(), pk.data()), 1) << c.name;
        sig[0] ^= 1; // R no longer matches
        EXPECT_EQ(pv_ed25519_verify(msg.data(), msg.size(), sig.data(), pk.data()), 0) << c.name;
    }
}

TEST(Ed25519, RefusesAPublicKeyThatIsNoPoint) {
    // y = 2 gives x^2 = 3 / (4d + 1), which has no square root.
    std::vector<uint8_t> pk(32, 0), sig(64, 0);
    // The key holds y in little-endian order, so this byte alone sets y to 2.
    pk[0] = 2;
    EXPECT_EQ(pv_ed25519_verify("", 0, sig.data(), pk.data()), 0);
    // Null pointers give the same plain 0 as a failed check, with no error code of their own.
    EXPECT_EQ(pv_ed25519_verify("", 0, nullptr, pk.data()), 0);
    EXPECT_EQ(pv_ed25519_verify(nullptr, 1, sig.data(), pk.data()), 0);
}

} // namespace
