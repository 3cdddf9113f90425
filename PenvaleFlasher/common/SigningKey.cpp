#include "common/SigningKey.h"

#include <array>

namespace SigningKey {

namespace {

// The eight points of order 1, 2, 4 and 8, each with every encoding a lenient decoder reads as
// that point: the sign bit set on x = 0, and y + p where that still fits in 255 bits.
constexpr std::array<const char*, 14> smallOrder = {
    "0000000000000000000000000000000000000000000000000000000000000000",
    "0000000000000000000000000000000000000000000000000000000000000080",
    "0100000000000000000000000000000000000000000000000000000000000000",
    "0100000000000000000000000000000000000000000000000000000000000080",
    "26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc05",
    "26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc85",
    "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a",
    "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac03fa",
    "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
    "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
    "edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
    "edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
    "eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
    "eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
};

} // namespace

bool usable(const QByteArray& publicKey) {
    if (publicKey.size() != 32) return false;
    const QByteArray hex = publicKey.toHex();
    for (const char* bad : smallOrder)
        if (hex == bad) return false;
    return true;
}

} // namespace SigningKey
