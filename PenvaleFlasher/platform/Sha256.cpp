#include "platform/Sha256.h"

#include <openssl/evp.h>

namespace Platform {

namespace {

// Fetched once: an implicit fetch on every start would cost more than hashing a small file.
const EVP_MD* sha256Method() {
    static EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return md;
}

} // namespace

Sha256::Sha256() {
    if (sha256Method()) evp_ = EVP_MD_CTX_new();
    start();
}

Sha256::~Sha256() {
    EVP_MD_CTX_free(evp_);
}

void Sha256::start() {
    if (evp_ && EVP_DigestInit_ex(evp_, sha256Method(), nullptr) == 1) return;
    EVP_MD_CTX_free(evp_);
    evp_ = nullptr;
    pv_sha256_init(&core_);
}

void Sha256::add(const void* data, size_t size) {
    if (size == 0) return; // data may then be null
    if (evp_) {
        // EVP_DigestUpdate only fails on a context that was never started, and start() makes
        // sure of that.
        EVP_DigestUpdate(evp_, data, size);
    } else {
        pv_sha256_update(&core_, data, size);
    }
}

Sha256Digest Sha256::finish() {
    Sha256Digest digest{};
    unsigned int length = 0;
    if (evp_) {
        EVP_DigestFinal_ex(evp_, digest.data(), &length);
    } else {
        pv_sha256_final(&core_, digest.data());
    }
    start();
    return digest;
}

Sha256Digest Sha256::of(const void* data, size_t size) {
    Sha256 sha;
    sha.add(data, size);
    return sha.finish();
}

} // namespace Platform
