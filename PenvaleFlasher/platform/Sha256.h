// The one routine that fingerprints whole files and streams (backup copies and re-checks, the
// download check, the bundle's signature file, pv-release, the writer): libcrypto's EVP SHA-256,
// which picks the fastest code this processor runs (SHA extensions, AVX2, AVX, SSSE3, ARMv8) when
// it starts. The core's SHA-256 stands in should libcrypto fail to give one. Short digests of the
// core's own formats stay with the core.
#pragma once

#include <pv_core.h>

#include <array>
#include <cstddef>
#include <cstdint>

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

} // namespace Platform
