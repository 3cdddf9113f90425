// The key file: its layout, what loads, provisioning, and the derivation scheme.
#include "drive_fixture.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <cstring>
#include <sys/stat.h>

namespace {

// Compares raw bytes, so padding would count as well if the struct had any.
bool same_key(const pv_drive_key& a, const pv_drive_key& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// drivekey_pack gets no length, so the buffer must already have the full DRIVEKEY_FILE_SIZE before
// the call.
Bytes packed(const pv_drive_key& key) {
    Bytes image(DRIVEKEY_FILE_SIZE);
    drivekey_pack(&key, image.data());
    return image;
}

} // namespace

TEST(DriveKey, PackLayoutAndUnpackRoundTrip) {
    pv_drive_key key = sample_key(1);
    Bytes image = packed(key);
    // Offsets follow from the field sizes: 8 bytes of magic, then the id at 8, and 32-byte keys at
    // 8 + 16 = 24, 56 and 88, ending at 120.
    EXPECT_EQ(0, std::memcmp(image.data(), "PVDRVKY\x01", 8));
    EXPECT_EQ(0, std::memcmp(image.data() + 8, key.drive_id, 16));
    EXPECT_EQ(0, std::memcmp(image.data() + 24, key.enc_key, 32));
    EXPECT_EQ(0, std::memcmp(image.data() + 56, key.mac_key, 32));
    EXPECT_EQ(0, std::memcmp(image.data() + 88, key.upload_key, 32));

    pv_drive_key back{};
    ASSERT_EQ(drivekey_unpack(image.data(), image.size(), &back), 0);
    EXPECT_TRUE(same_key(back, key));
    // One byte less than the full image is refused, though the bytes present are all valid.
    EXPECT_EQ(drivekey_unpack(image.data(), 119, &back), -1);
}

TEST(DriveKey, WhichKeyFilesLoad) {
    Bytes good = packed(sample_key());
    Bytes short_file(good.begin(), good.end() - 1);
    Bytes long_file = good;
    long_file.push_back(0);
    Bytes version2 = good;
    // Byte 7 is the last of the eight magic bytes, 0x01 in a good image, so this row differs from
    // it in that byte alone.
    version2[7] = 0x02;
    Bytes foreign = good;
    foreign[0] = 'X';
    const std::pair<const char*, const Bytes*> table[] = {
        {"120 bytes", &good},           {"119 bytes", &short_file},  {"121 bytes", &long_file},
        {"magic byte 0x02", &version2}, {"foreign magic", &foreign},
    };
    for (auto [what, image] : table) {
        DriveFixture drive;
        std::filesystem::create_directories(drive.file(".pv"));
        drive.write(".pv/drive.key", *image);
        // Compares addresses, not contents: only the row that points at good is expected to load.
        bool loads = image == &good;
        EXPECT_EQ(pv_is_drive(drive.root().c_str()), loads ? 1 : 0) << what;
        pv_drive_key key{};
        EXPECT_EQ(load_key(drive.root().c_str(), &key), loads ? 0 : -1) << what;
        if (loads) {
            // The image was packed from sample_key() with no argument, so this needs drive.key()
            // to be that same key.
            EXPECT_TRUE(same_key(key, drive.key()));
        }
    }
    DriveFixture no_key;
    EXPECT_EQ(pv_is_drive(no_key.root().c_str()), 0);
    // A null root is answered with a plain 0, the same as a folder with no key.
    EXPECT_EQ(pv_is_drive(nullptr), 0);
}

TEST(DriveKey, RootWithTrailingSlashes) {
    DriveFixture drive;
    drive.write_key();
    EXPECT_EQ(pv_is_drive((drive.root() + "//").c_str()), 1);
}

TEST(Provision, CreatesAnOwnerOnlyFolderAndALoadableKey) {
    // Two drives are provisioned so that their ids can be compared below.
    DriveFixture a, b;
    ASSERT_EQ(pv_provision(a.root().c_str(), 0), PV_OK);
    ASSERT_EQ(pv_provision(b.root().c_str(), 0), PV_OK);
    struct stat st;
    ASSERT_EQ(stat(a.file(".pv").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask drops the file type bits and leaves the permissions: full access for the owner,
    // none for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(read_bytes(a.file(".pv/drive.key")).size(), 120u);
    EXPECT_EQ(pv_is_drive(a.root().c_str()), 1);

    pv_drive_key ka, kb;
    ASSERT_EQ(load_key(a.root().c_str(), &ka), 0);
    ASSERT_EQ(load_key(b.root().c_str(), &kb), 0);
    EXPECT_NE(std::memcmp(ka.drive_id, kb.drive_id, 16), 0);
    EXPECT_NE(std::memcmp(ka.enc_key, ka.mac_key, 32), 0); // each field drawn on its own
}

TEST(Provision, NeverReplacesAKeyUnlessForced) {
    DriveFixture drive;
    drive.write_key();
    Bytes before = read_bytes(drive.file(".pv/drive.key"));
    // With force at 0, a key that loads stops the call, and the file must keep its exact bytes.
    EXPECT_EQ(pv_provision(drive.root().c_str(), 0), PV_E_ALREADY_PROVISIONED);
    EXPECT_EQ(read_bytes(drive.file(".pv/drive.key")), before);

    EXPECT_EQ(pv_provision(drive.root().c_str(), 1), PV_OK);
    Bytes after = read_bytes(drive.file(".pv/drive.key"));
    EXPECT_EQ(after.size(), 120u);
    // The magic is the same in both files, so a difference has to come from the key fields.
    EXPECT_NE(after, before);
    EXPECT_EQ(pv_is_drive(drive.root().c_str()), 1);
}

TEST(Provision, RewritesAKeyThatDoesNotLoad) {
    DriveFixture drive;
    std::filesystem::create_directories(drive.file(".pv"));
    // Sixty bytes are half an image, so no key loads from it and provisioning goes ahead without
    // force.
    drive.write(".pv/drive.key", Bytes(60, 0x11)); // left by an interrupted write
    EXPECT_EQ(pv_provision(drive.root().c_str(), 0), PV_OK);
    EXPECT_EQ(pv_is_drive(drive.root().c_str()), 1);
}

TEST(Provision, Failures) {
    EXPECT_EQ(pv_provision(nullptr, 0), PV_E_BAD_ARGUMENT);
    TempDir dir;
    // The parent folders do not exist either; provisioning reports an error for such a root.
    EXPECT_EQ(pv_provision(dir.file("no/such/root").c_str(), 0), PV_E_IO);
    // ".pv" taken by a file: the folder cannot be made, and the key cannot be written into it.
    write_bytes(dir.file(".pv"), Bytes(3, 0));
    EXPECT_EQ(pv_provision(dir.str().c_str(), 0), PV_E_IO);
}

TEST(Derive, ExpandIsTruncatedHmacOfTheLabel) {
    // sodium_init returns 1 when the library was already initialised, so only a negative result is
    // a failure.
    ASSERT_GE(sodium_init(), 0);
    // Forty bytes is longer than the 32-byte key of libsodium's one-shot call, hence the init call
    // below, which takes a key length.
    const uint8_t secret[40] = {9, 8, 7};
    uint8_t want[32];
    crypto_auth_hmacsha256_state st;
    crypto_auth_hmacsha256_init(&st, secret, sizeof secret);
    // Five bytes cover the letters of the label without its closing NUL.
    crypto_auth_hmacsha256_update(&st, reinterpret_cast<const uint8_t*>("label"), 5);
    crypto_auth_hmacsha256_final(&st, want);

    uint8_t full[32], guard[20];
    expand(secret, sizeof secret, "label", full, sizeof full);
    EXPECT_EQ(0, std::memcmp(full, want, 32));
    std::memset(guard, 0xcc, sizeof guard);
    expand(secret, sizeof secret, "label", guard, 16);
    EXPECT_EQ(0, std::memcmp(guard, want, 16));
    // Only 16 of the 20 bytes were asked for, so the last four must still hold the 0xcc fill.
    for (int i = 16; i < 20; i++) EXPECT_EQ(guard[i], 0xcc);
}

// The structs start uninitialised, so a and b match only if drivekey_derive writes all their
// bytes.
TEST(Derive, DeterministicDistinctFieldsAndNoUploadKey) {
    pv_drive_key a, b, c;
    drivekey_derive("master secret", 13, &a);
    drivekey_derive("master secret", 13, &b);
    // Same length, last letter changed: one differing byte of the secret must give another key.
    drivekey_derive("master secres", 13, &c);
    EXPECT_TRUE(same_key(a, b));
    EXPECT_FALSE(same_key(a, c));
    EXPECT_NE(std::memcmp(a.enc_key, a.mac_key, 32), 0);
    EXPECT_NE(std::memcmp(a.drive_id, a.enc_key, 16), 0);
    const uint8_t zero[32] = {};
    EXPECT_EQ(std::memcmp(a.upload_key, zero, 32), 0);
}
