// The one routine that fingerprints whole files and streams (backup copies and re-checks, the
// download check, the bundle's signature file, pv-release, the writer): libcrypto's EVP SHA-256,
// which picks the fastest code this processor runs (SHA extensions, AVX2, AVX, SSSE3, ARMv8) when
// it starts; the library is opened when something is first hashed. The core's SHA-256 stands in
// should libcrypto be missing or fail to give one. Short digests of the core's own formats stay
// with the core.
#pragma once

#include <pv_core.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

struct evp_md_ctx_st;

namespace Platform {

using Sha256Digest = std::array<uint8_t, 32>;

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void add(const void* data, size_t size);
    // The digest of everything added since the start or the last finish(); starts afresh.
    Sha256Digest finish();

    static Sha256Digest of(const void* data, size_t size);

private:
    void start();

    evp_md_ctx_st* evp_ = nullptr; // null: the core's context below does the work
    pv_sha256_ctx core_{};
};

// The digests of count messages of the same size, as Sha256::of gives them. Where the processor
// has AVX2 but libcrypto may not use SHA extensions, eight messages at a time are hashed side by
// side in vector registers: about three times the bytes per processor of one at a time.
void sha256Each(const uint8_t* const* messages, size_t count, size_t size, Sha256Digest* out);

// What hashes here, for the benchmarks: the processor's features as /proc/cpuinfo names them
// (after any that OPENSSL_ia32cap takes away from libcrypto), libcrypto's code path for one
// message, and whether sha256Each hashes eight at a time.
struct Sha256Route {
    std::string features;
    std::string path;
    bool eightLanes = false;
};
const Sha256Route& sha256Route();

} // namespace Platform
