// What the fuzz targets and make_seeds share: the fixed keys, the input layout of fuzz_statsdb,
// and a check that survives release builds.
#pragma once

#include "internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using Bytes = std::vector<uint8_t>;

#define FUZZ_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);          \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

// The fuzzers and the seeds must agree on the keys, or no seed would authenticate.
inline pv_drive_key fuzz_key() {
    pv_drive_key key;
    drivekey_derive("penvale fuzz key", 16, &key);
    for (int i = 0; i < 32; i++) key.upload_key[i] = static_cast<uint8_t>(0xa0 + i);
    return key;
}

// Input of fuzz_statsdb. The first byte picks one of two shapes:
//  RAW (even): [mode][split: le16][main copy: split bytes][backup copy: the rest]. Reaches the
//    length, magic and version checks and the choice between copies; the fuzzer cannot forge a
//    tag, so nothing here gets decrypted unless it is a seed record left intact.
//  CRAFTED (odd): [mode][flags][seq: le32][n mutations: offset le16, xor byte][state bytes].
//    The state (zero-padded, in the record's little-endian layout) is encoded with the fixed
//    keys, the mutations are applied to the record, and with RETAG the tag is made valid again.
//    This is what carries the fuzzer past the MAC into decryption, repairs and the choice.
//    flags: bit 0 RETAG, bit 1 WITH_BACKUP (the unmutated record is offered as the backup
//    copy), bits 2-7 the number of mutations.
namespace statsdb_input {

constexpr uint8_t RAW = 0;
constexpr uint8_t CRAFTED = 1;
constexpr uint8_t RETAG = 1;
constexpr uint8_t WITH_BACKUP = 2;
constexpr size_t CRAFTED_HEADER = 6;

struct Mutation {
    uint16_t offset; // taken modulo the record size
    uint8_t xor_mask;
};

inline Bytes raw(const Bytes& main, const Bytes& bak) {
    Bytes in = {RAW, static_cast<uint8_t>(main.size()), static_cast<uint8_t>(main.size() >> 8)};
    in.insert(in.end(), main.begin(), main.end());
    in.insert(in.end(), bak.begin(), bak.end());
    return in;
}

inline Bytes crafted(uint8_t flags, uint32_t seq, const std::vector<Mutation>& mutations,
                     const pv_stats_state& state) {
    Bytes in(CRAFTED_HEADER);
    in[0] = CRAFTED;
    in[1] = static_cast<uint8_t>(flags | mutations.size() << 2);
    put_le32(&in[2], seq);
    for (const Mutation& m : mutations) {
        in.push_back(static_cast<uint8_t>(m.offset));
        in.push_back(static_cast<uint8_t>(m.offset >> 8));
        in.push_back(m.xor_mask);
    }
    // The in-memory state has the record's layout on a little-endian machine.
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&state);
    in.insert(in.end(), p, p + sizeof state);
    return in;
}

} // namespace statsdb_input
