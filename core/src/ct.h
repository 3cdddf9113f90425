// Constant-time helpers.
//
// The rule: these functions take time that depends only on their length arguments, never on
// the bytes they look at. No early exits, no table look-ups indexed by secret data, and the
// compiler is kept from turning the loops back into something data-dependent.
#pragma once

#include <cstddef>
#include <cstdint>

// 1 when the two byte strings are equal, 0 otherwise; length 0 gives 1.
inline int ct_equal(const void* a, const void* b, size_t len) {
    const volatile uint8_t* x = static_cast<const volatile uint8_t*>(a);
    const volatile uint8_t* y = static_cast<const volatile uint8_t*>(b);
    uint8_t diff = 0;
    for (size_t i = 0; i < len; i++) diff |= static_cast<uint8_t>(x[i] ^ y[i]);
    return static_cast<int>((static_cast<uint32_t>(diff) - 1) >> 31);
}

// Overwrites secrets in a way the optimiser may not drop as a dead store.
inline void wipe(void* p, size_t len) {
    volatile uint8_t* b = static_cast<volatile uint8_t*>(p);
    for (size_t i = 0; i < len; i++) b[i] = 0;
}
