// The signed update message, its check against signatures made by libsodium, and the version
// order.
#include "internal.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <string>
#include <vector>

namespace {

const std::string FP = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

// The message, or the result code as text when building fails.
std::string message(const char* platform, const char* channel, const char* version, const char* fp,
                    int64_t size, int32_t cap = 256) {
    // The buffer has at least one element so that data() can be used even for a zero or negative
    // cap, while the call below still gets the cap as given. The '#' filling keeps unwritten bytes
    // from passing for a terminating NUL.
    std::vector<char> out(size_t(cap > 0 ? cap : 1), '#');
    int32_t rc = pv_update_message(platform, channel, version, fp, size, out.data(), cap);
    if (rc != 0) return "rc " + std::to_string(rc);
    return std::string(out.data());
}

TEST(UpdateMessage, TheReleaseExample) {
    std::string m = message("macos", "stable", "1.4.0", FP.c_str(), 1048576);
    // 13 for the tag, then 6 + 7 + 6 + 65 + 8 for the five fields, each with its line feed, make
    // 105.
    EXPECT_EQ(m.size(), 105u);
    EXPECT_EQ(m, std::string(PV_UPDATE_TAG) + "macos\nstable\n1.4.0\n" + FP + "\n1048576\n");
    EXPECT_EQ(std::string(PV_UPDATE_TAG).size(), 13u);
    for (char c : std::string(PV_UPDATE_TAG).substr(0, 12)) EXPECT_TRUE(c > 0x20 && c < 0x7f);
}

TEST(UpdateMessage, Fields) {
    const std::string T = PV_UPDATE_TAG;
    // expected holds either the whole message or the "rc N" text that message() returns on
    // failure. Empty fields are accepted and keep their line feed, so the later fields stay on the
    // same line numbers.
    struct Case {
        const char* name;
        const char *channel, *version;
        int64_t size;
        std::string expected;
    } cases[] = {
        {"size 0", "stable", "1", 0, T + "macos\nstable\n1\n" + FP + "\n0\n"},
        {"largest size", "beta", "2", INT64_MAX,
         T + "macos\nbeta\n2\n" + FP + "\n9223372036854775807\n"},
        {"negative size", "stable", "1", -1, "rc -1"},
        {"empty fields", "", "", 7, T + "macos\n\n\n" + FP + "\n7\n"},
        {"a line feed is copied as it is", "a\nb", "1", 7, T + "macos\na\nb\n1\n" + FP + "\n7\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(message("macos", c.channel, c.version, FP.c_str(), c.size), c.expected) << c.name;
}

TEST(UpdateMessage, CapacityBoundaries) {
    // macos, a 64-digit fingerprint and size 0 take 13 + 6 + 1 + 1 + 65 + 2 = 88 bytes; a version
    // of 167 characters makes 255, which just fits a 256-byte buffer with its NUL.
    std::string v167(167, '9'), v168(168, '9');
    std::vector<char> out(256, '#');
    ASSERT_EQ(pv_update_message("macos", "", v167.c_str(), FP.c_str(), 0, out.data(), 256), 0);
    EXPECT_EQ(strlen(out.data()), 255u);
    EXPECT_EQ(out[255], '\0');
    // One character more makes the text itself 256 bytes long and leaves no room for the NUL.
    EXPECT_EQ(pv_update_message("macos", "", v168.c_str(), FP.c_str(), 0, out.data(), 256),
              PV_E_BUFFER_TOO_SMALL);

    // Any message needs exactly length + 1 bytes, whichever field runs out of room.
    std::string full = message("macos", "stable", "1.4.0", FP.c_str(), 1048576);
    // Starts at 2 because a capacity of 1 is refused as a bad argument, not as a short buffer.
    // Capacities 2 to 105 must fail and 106 must give the full text.
    for (int32_t cap = 2; cap <= int32_t(full.size()) + 1; cap++)
        EXPECT_EQ(message("macos", "stable", "1.4.0", FP.c_str(), 1048576, cap),
                  cap == int32_t(full.size()) + 1 ? full : "rc -8")
            << cap;

    // With empty fields, the first line feed after the tag lands at index 13.
    EXPECT_EQ(message("", "", "", "", 0, 14), "rc -8");
    // 13 for the tag, four line feeds, the digit and its line feed make 19 bytes, so 20 is the
    // smallest capacity that works.
    EXPECT_EQ(message("", "", "", "", 0, 20), std::string(PV_UPDATE_TAG) + "\n\n\n\n0\n");
    EXPECT_EQ(message("", "", "", "", 0, 19), "rc -8");
}

TEST(UpdateMessage, BadArguments) {
    char out[256];
    const char* s = "x";
    EXPECT_EQ(pv_update_message(nullptr, s, s, s, 1, out, 256), PV_E_BAD_ARGUMENT);
    EXPECT_EQ(pv_update_message(s, nullptr, s, s, 1, out, 256), PV_E_BAD_ARGUMENT);
    EXPECT_EQ(pv_update_message(s, s, nullptr, s, 1, out, 256), PV_E_BAD_ARGUMENT);
    EXPECT_EQ(pv_update_message(s, s, s, nullptr, 1, out, 256), PV_E_BAD_ARGUMENT);
    EXPECT_EQ(pv_update_message(s, s, s, s, 1, nullptr, 256), PV_E_BAD_ARGUMENT);
    // A capacity below 2 cannot hold even one character and its NUL, and is reported as a bad
    // argument instead of PV_E_BUFFER_TOO_SMALL.
    EXPECT_EQ(pv_update_message(s, s, s, s, 1, out, 1), PV_E_BAD_ARGUMENT);
    EXPECT_EQ(pv_update_message(s, s, s, s, 1, out, -5), PV_E_BAD_ARGUMENT);
}

TEST(UpdateMessage, AppendDigits) {
    char buf[8];
    // idx is both input and output: writing starts there, and it is left one past the last digit
    // written, so that calls can be chained.
    int32_t idx = 2;
    EXPECT_EQ(u_append_i64(buf, 8, &idx, 12345), 0); // indices 2..6; 7 is kept for the NUL
    EXPECT_EQ(idx, 7);
    EXPECT_EQ(std::string(buf + 2, 5), "12345");
    // Five digits from index 4 would need indices 4 to 8, but 7 is reserved. 9, 8 and 7 are
    // written, then the call fails with idx at 7. A caller must therefore drop the buffer after an
    // error.
    idx = 4;
    EXPECT_EQ(u_append_i64(buf, 8, &idx, 98765), PV_E_BUFFER_TOO_SMALL);
    EXPECT_EQ(idx, 7);
    EXPECT_EQ(std::string(buf + 4, 3), "987"); // the digits before the failure stay
    idx = 0;
    // A negative number is refused before anything is written, so idx stays at 0.
    EXPECT_EQ(u_append_i64(buf, 8, &idx, -3), PV_E_BAD_ARGUMENT);
    EXPECT_EQ(idx, 0);
    EXPECT_EQ(u_append_i64(buf, 8, &idx, 0), 0);
    EXPECT_EQ(idx, 1);
    EXPECT_EQ(buf[0], '0');
}

class UpdateVerify : public ::testing::Test {
protected:
    // Each test gets its own key pair, so no signature or key is fixed in the source.
    void SetUp() override {
        ASSERT_GE(sodium_init(), 0);
        crypto_sign_keypair(pk, sk);
    }
    // Makes a detached 64-byte Ed25519 signature over the text without its NUL. pv_update_verify
    // gets a C string and has to work out the same length itself.
    std::vector<uint8_t> sign(const std::string& msg) {
        std::vector<uint8_t> sig(64);
        crypto_sign_detached(sig.data(), nullptr, reinterpret_cast<const uint8_t*>(msg.data()),
                             msg.size(), sk);
        return sig;
    }
    uint8_t pk[32], sk[64];
};

TEST_F(UpdateVerify, SignaturesFromAnotherSigner) {
    std::string msg = message("macos", "stable", "1.4.0", FP.c_str(), 1048576);
    std::vector<uint8_t> sig = sign(msg);
    EXPECT_EQ(pv_update_verify(msg.c_str(), sig.data(), pk), 1);

    std::string flipped = msg;
    // The tag and "macos\n" take 19 bytes, so index 20 is the first t of "stable", which becomes
    // u. The text keeps its length and gains no NUL, so the signature is what fails.
    flipped[20] ^= 0x01;
    EXPECT_EQ(pv_update_verify(flipped.c_str(), sig.data(), pk), 0);
    std::vector<uint8_t> bad_sig = sig;
    bad_sig[40] ^= 0x80;
    EXPECT_EQ(pv_update_verify(msg.c_str(), bad_sig.data(), pk), 0);
    uint8_t bad_pk[32];
    memcpy(bad_pk, pk, 32);
    bad_pk[3] ^= 0x10;
    EXPECT_EQ(pv_update_verify(msg.c_str(), sig.data(), bad_pk), 0);

    // Null arguments give 0, the same as a wrong signature, so the result can be used directly as
    // yes or no.
    EXPECT_EQ(pv_update_verify(nullptr, sig.data(), pk), 0);
    EXPECT_EQ(pv_update_verify(msg.c_str(), nullptr, pk), 0);
    EXPECT_EQ(pv_update_verify(msg.c_str(), sig.data(), nullptr), 0);
}

// Both messages are correctly signed, so the length alone causes the refusal at 257.
TEST_F(UpdateVerify, MessagesOver256BytesNeverVerify) {
    std::string m256(256, 'a'), m257(257, 'a');
    EXPECT_EQ(pv_update_verify(m256.c_str(), sign(m256).data(), pk), 1);
    EXPECT_EQ(pv_update_verify(m257.c_str(), sign(m257).data(), pk), 0);
}

TEST(VersionCompare, Order) {
    // Three numeric parts are compared and missing or empty ones count as 0. Reading stops at the
    // first unexpected character: "1.2a.5" equals 1.2.0, and "v1.2.3" equals 0.0.0. A fourth part
    // and a suffix such as "-beta" have no effect. Numbers too large for 64 bits are held at the
    // maximum instead of wrapping.
    struct Case {
        const char *a, *b;
        int32_t expected;
    } cases[] = {
        {"1.10.0", "1.9.9", 1},
        {"2", "10", -1},
        {"1.2", "1.2.0", 0},
        {"1.2.3-beta", "1.2.3", 0},
        {"1.2.3.4", "1.2.3.9", 0},
        {"1.2a.5", "1.2.0", 0},
        {"v1.2.3", "0.0.0", 0},
        {".5", "0.5", 0},
        {"", "0", 0},
        {nullptr, "0.0.1", -1},
        {nullptr, nullptr, 0},
        {"1.0.0", "0.99.99", 1},
        {"0.0.2", "0.0.10", -1},
        {"007.1", "7.1", 0},
        {"1..2", "1.0.2", 0},
        {"99999999999999999999999", "9223372036854775807", 0},
    };
    for (const Case& c : cases) {
        // Building a std::string from a null pointer is undefined, so null versions are replaced
        // for the trace text.
        SCOPED_TRACE(std::string(c.a ? c.a : "(null)") + " vs " + (c.b ? c.b : "(null)"));
        EXPECT_EQ(pv_version_compare(c.a, c.b), c.expected);
        // The swapped call must give the opposite sign, so each row also tests the reverse order.
        EXPECT_EQ(pv_version_compare(c.b, c.a), -c.expected);
    }
}

} // namespace
