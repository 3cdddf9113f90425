// The signed update message, its signature check, and the order of version strings. The message
// must match byte for byte what the release-signing side signs.
#include "internal.h"

#include <cstring>

namespace {

// Writes one byte at *idx only below cap - 1: the last byte stays free for the NUL.
bool put_byte(char* out, int32_t cap, int32_t* idx, char c) {
    if (*idx >= cap - 1) return false;
    out[(*idx)++] = c;
    return true;
}

bool put_field(char* out, int32_t cap, int32_t* idx, const char* text) {
    for (; *text != '\0'; text++)
        if (!put_byte(out, cap, idx, *text)) return false;
    return put_byte(out, cap, idx, '\n');
}

// One version component: the run of digits at *p (0 when there is none), saturating rather than
// wrapping so that an absurdly long component still compares as large.
int64_t component(const char** p) {
    int64_t v = 0;
    for (; **p >= '0' && **p <= '9'; (*p)++) {
        int digit = **p - '0';
        v = v > (INT64_MAX - digit) / 10 ? INT64_MAX : v * 10 + digit;
    }
    return v;
}

} // namespace

int u_append_i64(char* buf, int32_t cap, int32_t* idx, int64_t v) {
    if (v < 0) return PV_E_BAD_ARGUMENT;
    char digits[20];
    int n = 0;
    do {
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v > 0);
    while (n > 0)
        if (!put_byte(buf, cap, idx, digits[--n])) return PV_E_BUFFER_TOO_SMALL;
    return PV_OK;
}

int32_t pv_update_message(const char* platform, const char* channel, const char* version,
                          const char* sha256, int64_t size, char* out, int32_t cap) {
    if (platform == nullptr || channel == nullptr || version == nullptr || sha256 == nullptr ||
        out == nullptr || cap < 2)
        return PV_E_BAD_ARGUMENT;
    int32_t idx = 0;
    for (int i = 0; i < PV_UPDATE_TAG_LEN; i++)
        if (!put_byte(out, cap, &idx, PV_UPDATE_TAG[i])) return PV_E_BUFFER_TOO_SMALL;
    if (!put_field(out, cap, &idx, platform) || !put_field(out, cap, &idx, channel) ||
        !put_field(out, cap, &idx, version) || !put_field(out, cap, &idx, sha256))
        return PV_E_BUFFER_TOO_SMALL;
    int rc = u_append_i64(out, cap, &idx, size);
    if (rc != PV_OK) return rc;
    if (!put_byte(out, cap, &idx, '\n')) return PV_E_BUFFER_TOO_SMALL;
    out[idx] = '\0';
    return PV_OK;
}

int32_t pv_update_verify(const char* msg, const uint8_t sig[64], const uint8_t pk[32]) {
    if (msg == nullptr || sig == nullptr || pk == nullptr) return 0;
    return pv_ed25519_verify(msg, strlen(msg), sig, pk);
}

int32_t pv_version_compare(const char* a, const char* b) {
    if (a == nullptr) a = "";
    if (b == nullptr) b = "";
    for (int part = 0; part < 3; part++) {
        int64_t x = component(&a), y = component(&b);
        if (x != y) return x > y ? 1 : -1;
        if (*a == '.') a++;
        if (*b == '.') b++;
    }
    return 0;
}
