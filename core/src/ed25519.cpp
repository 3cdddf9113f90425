// Ed25519 signature verification (RFC 8032): the cofactorless check by re-encoding, accepting
// exactly when [s]B + [h](-A) encodes to R.
//
// Field elements of 2^255 - 19 are sixteen 16-bit limbs in signed 64-bit words: sums and
// differences need no carrying before the next product, and 2^256 folds back as 38. Everything
// a verifier handles is public, but the scalar multiplication still runs one fixed sequence of
// operations (a ladder with conditional swaps), so no timing depends on the scalars.
#include "internal.h"

#include <cstring>

namespace {

struct Fe {
    int64_t v[16];
};

constexpr Fe fe_small(int64_t x) {
    Fe r{};
    r.v[0] = x;
    return r;
}

// Brings every limb back to 16 bits, moving the excess up; the top carry re-enters as 38.
constexpr void carry(Fe& a) {
    for (int i = 0; i < 15; i++) {
        int64_t c = a.v[i] >> 16; // rounds down, also for negative limbs
        a.v[i] -= c * 65536;
        a.v[i + 1] += c;
    }
    int64_t c = a.v[15] >> 16;
    a.v[15] -= c * 65536;
    a.v[0] += 38 * c;
}

constexpr Fe add(const Fe& a, const Fe& b) {
    Fe r{};
    for (int i = 0; i < 16; i++) r.v[i] = a.v[i] + b.v[i];
    return r;
}

constexpr Fe sub(const Fe& a, const Fe& b) {
    Fe r{};
    for (int i = 0; i < 16; i++) r.v[i] = a.v[i] - b.v[i];
    return r;
}

constexpr Fe mul(const Fe& a, const Fe& b) {
    int64_t t[31] = {};
    for (int i = 0; i < 16; i++)
        for (int j = 0; j < 16; j++) t[i + j] += a.v[i] * b.v[j];
    Fe r{};
    for (int i = 0; i < 15; i++) r.v[i] = t[i] + 38 * t[i + 16];
    r.v[15] = t[15];
    carry(r);
    carry(r);
    return r;
}

// Takes b's limbs into a when bit is 1, keeps a's when 0, without a branch.
constexpr void select(Fe& a, const Fe& b, int64_t bit) {
    int64_t mask = -bit;
    for (int i = 0; i < 16; i++) a.v[i] ^= mask & (a.v[i] ^ b.v[i]);
}

// The canonical 32-byte little-endian form: fully carried, then p subtracted while it fits
// (twice is enough, as a carried value is below 2^256 < 2p + 38).
constexpr void pack(uint8_t out[32], const Fe& a) {
    Fe t = a;
    carry(t);
    carry(t);
    carry(t);
    for (int pass = 0; pass < 2; pass++) {
        Fe m{};
        int64_t borrow = 0;
        for (int i = 0; i < 16; i++) {
            int64_t p_limb = i == 0 ? 0xffed : i == 15 ? 0x7fff : 0xffff;
            m.v[i] = t.v[i] - p_limb - borrow;
            borrow = (m.v[i] >> 16) & 1;
            m.v[i] &= 0xffff;
        }
        select(t, m, 1 - borrow);
    }
    for (int i = 0; i < 16; i++) {
        out[2 * i] = static_cast<uint8_t>(t.v[i] & 0xff);
        out[2 * i + 1] = static_cast<uint8_t>(t.v[i] >> 8);
    }
}

// The 255 low bits of a 32-byte string; the top bit is the caller's (a sign in point encodings).
constexpr Fe unpack(const uint8_t in[32]) {
    Fe r{};
    for (int i = 0; i < 16; i++) r.v[i] = in[2 * i] | int64_t(in[2 * i + 1]) << 8;
    r.v[15] &= 0x7fff;
    return r;
}

constexpr bool fe_equal(const Fe& a, const Fe& b) {
    uint8_t x[32] = {}, y[32] = {};
    pack(x, a);
    pack(y, b);
    uint8_t diff = 0;
    for (int i = 0; i < 32; i++) diff |= x[i] ^ y[i];
    return diff == 0;
}

constexpr int parity(const Fe& a) {
    uint8_t x[32] = {};
    pack(x, a);
    return x[0] & 1;
}

// Exponents below 2^255 as little-endian bytes: all 0xff between a given low and high byte,
// which is the shape of every exponent used here.
struct Exponent {
    uint8_t b[32];
};

constexpr Exponent exponent(uint8_t low, uint8_t high) {
    Exponent e{};
    for (int i = 0; i < 32; i++) e.b[i] = 0xff;
    e.b[0] = low;
    e.b[31] = high;
    return e;
}

constexpr Exponent P_MINUS_2 = exponent(0xeb, 0x7f);        // inversion
constexpr Exponent P_MINUS_5_OVER_8 = exponent(0xfd, 0x0f); // square roots, p = 5 (mod 8)
constexpr Exponent P_MINUS_1_OVER_4 = exponent(0xfb, 0x1f); // 2 to this power is sqrt(-1)

constexpr Fe power(const Fe& a, const Exponent& e) {
    Fe r = fe_small(1);
    for (int bit = 254; bit >= 0; bit--) {
        r = mul(r, r);
        if ((e.b[bit >> 3] >> (bit & 7)) & 1) r = mul(r, a);
    }
    return r;
}

constexpr Fe invert(const Fe& a) {
    return power(a, P_MINUS_2);
}

constexpr Fe D = mul(fe_small(-121665), invert(fe_small(121666)));
constexpr Fe D2 = add(D, D);
constexpr Fe SQRT_M1 = power(fe_small(2), P_MINUS_1_OVER_4);

// x from y on the curve -x^2 + y^2 = 1 + d x^2 y^2, with the given parity; false when
// x^2 = (y^2 - 1) / (d y^2 + 1) has no square root.
constexpr bool recover_x(const Fe& y, int sign, Fe& x) {
    const Fe one = fe_small(1);
    Fe yy = mul(y, y);
    Fe u = sub(yy, one);
    Fe v = add(mul(D, yy), one);
    Fe v3 = mul(mul(v, v), v);
    Fe v7 = mul(mul(v3, v3), v);
    x = mul(mul(u, v3), power(mul(u, v7), P_MINUS_5_OVER_8));
    Fe vxx = mul(v, mul(x, x));
    if (!fe_equal(vxx, u)) {
        if (!fe_equal(vxx, sub(fe_small(0), u))) return false;
        x = mul(x, SQRT_M1);
    }
    if (parity(x) != sign) x = sub(fe_small(0), x);
    return true;
}

// Extended coordinates: x = X/Z, y = Y/Z, x y = T/Z.
struct Point {
    Fe x, y, z, t;
};

constexpr Point base_point() {
    Fe y = mul(fe_small(4), invert(fe_small(5)));
    Fe x{};
    recover_x(y, 0, x);
    return {x, y, fe_small(1), mul(x, y)};
}

constexpr Point B = base_point();

// The unified addition for a = -1 (Hisil, Wong, Carter, Dawson); it also doubles.
Point add(const Point& p, const Point& q) {
    Fe a = mul(sub(p.y, p.x), sub(q.y, q.x));
    Fe b = mul(add(p.y, p.x), add(q.y, q.x));
    Fe c = mul(mul(p.t, q.t), D2);
    Fe d = mul(add(p.z, p.z), q.z);
    Fe e = sub(b, a), f = sub(d, c), g = add(d, c), h = add(b, a);
    return {mul(e, f), mul(g, h), mul(f, g), mul(e, h)};
}

void swap_if(Point& p, Point& q, int64_t bit) {
    Fe* a[4] = {&p.x, &p.y, &p.z, &p.t};
    Fe* b[4] = {&q.x, &q.y, &q.z, &q.t};
    int64_t mask = -bit;
    for (int c = 0; c < 4; c++)
        for (int i = 0; i < 16; i++) {
            int64_t t = mask & (a[c]->v[i] ^ b[c]->v[i]);
            a[c]->v[i] ^= t;
            b[c]->v[i] ^= t;
        }
}

// [k]p for a 256-bit little-endian k, all 256 bits used: r and q = r + p walk down the bits.
Point scalar_mul(const Point& p, const uint8_t k[32]) {
    Point r = {fe_small(0), fe_small(1), fe_small(1), fe_small(0)};
    Point q = p;
    for (int bit = 255; bit >= 0; bit--) {
        int64_t b = (k[bit >> 3] >> (bit & 7)) & 1;
        swap_if(r, q, b);
        q = add(q, r);
        r = add(r, r);
        swap_if(r, q, b);
    }
    return r;
}

void encode(uint8_t out[32], const Point& p) {
    Fe zi = invert(p.z);
    pack(out, mul(p.y, zi));
    out[31] ^= static_cast<uint8_t>(parity(mul(p.x, zi)) << 7);
}

bool decode(const uint8_t in[32], Point& p) {
    p.y = unpack(in);
    if (!recover_x(p.y, in[31] >> 7, p.x)) return false;
    p.z = fe_small(1);
    p.t = mul(p.x, p.y);
    return true;
}

// The group order L = 2^252 + 27742317777372353535851937790883648493, as 64-bit words.
constexpr uint64_t L[4] = {0x5812631a5cf5d3edULL, 0x14def9dea2f79cd6ULL, 0, 0x1000000000000000ULL};

// The 512-bit hash modulo L. The hash is public, so a plain shift-and-subtract is enough:
// L << 259 is the largest multiple that fits in 512 bits.
void reduce_mod_l(const uint8_t in[64], uint8_t out[32]) {
    uint64_t x[8] = {};
    for (int i = 0; i < 64; i++) x[i / 8] |= uint64_t(in[i]) << (8 * (i % 8));
    for (int shift = 259; shift >= 0; shift--) {
        uint64_t m[8] = {};
        int words = shift / 64, bits = shift % 64;
        for (int i = 0; i < 4 && i + words < 8; i++) {
            m[i + words] |= L[i] << bits;
            if (bits > 0 && i + words + 1 < 8) m[i + words + 1] |= L[i] >> (64 - bits);
        }
        int cmp = 0;
        for (int i = 7; i >= 0 && cmp == 0; i--) cmp = x[i] < m[i] ? -1 : x[i] > m[i] ? 1 : 0;
        if (cmp < 0) continue;
        uint64_t borrow = 0;
        for (int i = 0; i < 8; i++) {
            uint64_t d = x[i] - m[i] - borrow;
            borrow = (x[i] < m[i] || (x[i] == m[i] && borrow)) ? 1 : 0;
            x[i] = d;
        }
    }
    for (int i = 0; i < 32; i++) out[i] = static_cast<uint8_t>(x[i / 8] >> (8 * (i % 8)));
}

constexpr size_t MAX_MESSAGE = 256;

} // namespace

int32_t pv_ed25519_verify(const void* msg, size_t len, const uint8_t sig[64],
                          const uint8_t pk[32]) {
    if (!sig || !pk || (!msg && len > 0)) return 0;
    if (len > MAX_MESSAGE) return 0;
    Point neg_a;
    if (!decode(pk, neg_a)) return 0;
    neg_a.x = sub(fe_small(0), neg_a.x);
    neg_a.t = sub(fe_small(0), neg_a.t);

    uint8_t hashed[64 + MAX_MESSAGE];
    std::memcpy(hashed, sig, 32);
    std::memcpy(hashed + 32, pk, 32);
    if (len > 0) std::memcpy(hashed + 64, msg, len);
    uint8_t h[64], k[32];
    pv_sha512(hashed, 64 + len, h);
    reduce_mod_l(h, k);

    uint8_t check[32];
    encode(check, add(scalar_mul(B, sig + 32), scalar_mul(neg_a, k)));
    return ct_equal(check, sig, 32);
}
