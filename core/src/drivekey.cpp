// The drive key: the 120-byte key file in ".pv/drive.key" that gives a drive its id and holds
// the statistics and upload keys. The handle accessors for the key live with the handle in
// session.cpp.
#include "internal.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const uint8_t DRIVEKEY_MAGIC[8] = {'P', 'V', 'D', 'R', 'V', 'K', 'Y', 0x01};
const char KEY_FOLDER[] = ".pv";
const char KEY_NAME[] = "drive.key";
const char KEY_FILE[] = ".pv/drive.key";

// Labels of the derivation scheme; fixed forever once a drive has been derived from them.
constexpr char LABEL_DRIVE_ID[] = "pv drive id";
constexpr char LABEL_ENC_KEY[] = "pv stats enc";
constexpr char LABEL_MAC_KEY[] = "pv stats mac";
static_assert(sizeof(LABEL_DRIVE_ID) - 1 == 11 && sizeof(LABEL_ENC_KEY) - 1 == 12 &&
              sizeof(LABEL_MAC_KEY) - 1 == 12);

// Creates ".pv" (an existing folder is fine) and writes the key file in it. A link at ".pv" or
// at the key file, or a special file there, is refused before a byte is written.
int write_key_file(const char* root, const uint8_t* image, size_t len) {
    int top = open_root(root);
    if (top < 0) return -1;
    (void)::mkdirat(top, KEY_FOLDER, 0700); // a real problem shows up in the opens below
    int folder = open_folder_beneath(top, KEY_FOLDER);
    ::close(top);
    if (folder < 0) return -1;
    int fd = open_regular_at(folder, KEY_NAME, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::close(folder);
    if (fd < 0) return -1;
    int rc = write_fd(fd, image, len);
    return ::close(fd) == 0 ? rc : -1;
}

} // namespace

void drivekey_pack(const pv_drive_key* key, uint8_t out[120]) {
    std::memcpy(out, DRIVEKEY_MAGIC, 8);
    std::memcpy(out + 8, key->drive_id, 16);
    std::memcpy(out + 24, key->enc_key, 32);
    std::memcpy(out + 56, key->mac_key, 32);
    std::memcpy(out + 88, key->upload_key, 32);
}

int drivekey_unpack(const uint8_t* image, size_t len, pv_drive_key* out) {
    if (len < DRIVEKEY_FILE_SIZE || std::memcmp(image, DRIVEKEY_MAGIC, 8) != 0) return -1;
    std::memcpy(out->drive_id, image + 8, 16);
    std::memcpy(out->enc_key, image + 24, 32);
    std::memcpy(out->mac_key, image + 56, 32);
    std::memcpy(out->upload_key, image + 88, 32);
    return 0;
}

void expand(const void* secret, size_t secret_len, const char* label, uint8_t* out,
            size_t out_len) {
    uint8_t mac[32];
    hmac_sha256(secret, secret_len, label, std::strlen(label), mac);
    std::memcpy(out, mac, out_len < 32 ? out_len : 32);
    wipe(mac, sizeof mac);
}

void drivekey_derive(const void* secret, size_t len, pv_drive_key* out) {
    expand(secret, len, LABEL_DRIVE_ID, out->drive_id, sizeof out->drive_id);
    expand(secret, len, LABEL_ENC_KEY, out->enc_key, sizeof out->enc_key);
    expand(secret, len, LABEL_MAC_KEY, out->mac_key, sizeof out->mac_key);
    std::memset(out->upload_key, 0, sizeof out->upload_key);
}

int load_key(const char* root, pv_drive_key* out) {
    uint8_t image[DRIVEKEY_FILE_SIZE];
    long got = read_beneath(root, KEY_FILE, image, sizeof image);
    int rc =
        got == static_cast<long>(sizeof image) ? drivekey_unpack(image, sizeof image, out) : -1;
    wipe(image, sizeof image);
    return rc;
}

int32_t pv_is_drive(const char* root) {
    if (!root) return 0;
    pv_drive_key key;
    int rc = load_key(root, &key);
    wipe(&key, sizeof key);
    return rc == 0 ? 1 : 0;
}

int32_t pv_provision(const char* root, int32_t force) {
    if (!root) return PV_E_BAD_ARGUMENT;
    pv_drive_key key;
    if (!force && load_key(root, &key) == 0) {
        wipe(&key, sizeof key);
        return PV_E_ALREADY_PROVISIONED;
    }
    // Every random byte is in hand before anything touches the drive.
    if (pv_random_bytes(key.drive_id, sizeof key.drive_id) != 0 ||
        pv_random_bytes(key.enc_key, sizeof key.enc_key) != 0 ||
        pv_random_bytes(key.mac_key, sizeof key.mac_key) != 0 ||
        pv_random_bytes(key.upload_key, sizeof key.upload_key) != 0) {
        wipe(&key, sizeof key);
        return PV_E_RANDOM_FAILED;
    }
    uint8_t image[DRIVEKEY_FILE_SIZE];
    drivekey_pack(&key, image);
    int rc = write_key_file(root, image, sizeof image);
    wipe(image, sizeof image);
    wipe(&key, sizeof key);
    return rc == 0 ? PV_OK : PV_E_IO;
}
