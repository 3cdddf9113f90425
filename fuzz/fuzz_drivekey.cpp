// drivekey_unpack on any bytes: accepted exactly when the magic is there and 120 bytes are, and
// then packing gives those 120 bytes back.
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const uint8_t magic[8] = {'P', 'V', 'D', 'R', 'V', 'K', 'Y', 0x01};
    pv_drive_key key;
    std::memset(&key, 0x5a, sizeof key);
    const pv_drive_key untouched = key;
    int rc = drivekey_unpack(data, size, &key);
    bool acceptable = size >= DRIVEKEY_FILE_SIZE && std::memcmp(data, magic, 8) == 0;
    FUZZ_CHECK(rc == (acceptable ? 0 : -1));
    if (rc != 0) {
        FUZZ_CHECK(std::memcmp(&key, &untouched, sizeof key) == 0);
        return 0;
    }
    uint8_t image[DRIVEKEY_FILE_SIZE];
    drivekey_pack(&key, image);
    FUZZ_CHECK(std::memcmp(image, data, sizeof image) == 0);
    return 0;
}
