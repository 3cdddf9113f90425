#include "platform/Sha256.h"

#include "platform/Sha256Lanes.h"

#include <openssl/evp.h>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <optional>
#include <type_traits>
#include <utility>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace Platform {

namespace {

// libcrypto's digest functions, opened the first time anything is hashed: a start that hashes
// nothing (the window, a backup check) neither loads nor relocates the library. None when it is
// missing or has no SHA-256; the core's code stands in then.
struct Evp {
    decltype(&EVP_MD_CTX_new) newContext;
    decltype(&EVP_MD_CTX_free) freeContext;
    decltype(&EVP_DigestInit_ex) init;
    decltype(&EVP_DigestUpdate) update;
    decltype(&EVP_DigestFinal_ex) final;
    // Fetched once: an implicit fetch on every start would cost more than hashing a small file.
    const EVP_MD* sha256;
};

std::optional<Evp> openEvp() {
    void* library = dlopen("libcrypto.so.3", RTLD_NOW | RTLD_LOCAL);
    if (!library) return std::nullopt;
    const auto get = [library](auto& function, const char* name) {
        function =
            reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
        return function != nullptr;
    };
    Evp evp{};
    decltype(&EVP_MD_fetch) fetch = nullptr;
    if (!get(evp.newContext, "EVP_MD_CTX_new") || !get(evp.freeContext, "EVP_MD_CTX_free") ||
        !get(evp.init, "EVP_DigestInit_ex") || !get(evp.update, "EVP_DigestUpdate") ||
        !get(evp.final, "EVP_DigestFinal_ex") || !get(fetch, "EVP_MD_fetch"))
        return std::nullopt;
    evp.sha256 = fetch(nullptr, "SHA256", nullptr);
    if (!evp.sha256) return std::nullopt;
    return evp;
}

const Evp* evp() {
    static const std::optional<Evp> opened = openEvp();
    return opened ? &*opened : nullptr;
}

#if defined(__x86_64__)
// Whether the system saves the AVX registers on a switch, without which AVX2 may not be used.
bool systemSavesAvx() {
    unsigned eax = 0, edx = 0;
    __asm__("xgetbv" : "=a"(eax), "=d"(edx) : "c"(0));
    return (eax & 6) == 6;
}
#endif

Sha256Route findRoute() {
    Sha256Route route;
#if defined(__x86_64__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    __get_cpuid(1, &a, &b, &c, &d);
    uint64_t word0 = uint64_t(c) << 32 | d; // libcrypto's first word: leaf 1, ECX above EDX
    const bool osSavesYmm = (c & bit_OSXSAVE) && systemSavesAvx();
    __get_cpuid_count(7, 0, &a, &b, &c, &d);
    uint64_t word1 = uint64_t(c) << 32 | b; // its second: leaf 7, ECX above EBX
    // "~A:~B" clears bits, "A:B" replaces the words, as libcrypto reads it.
    if (const char* env = std::getenv("OPENSSL_ia32cap")) {
        const auto apply = [](const char* text, uint64_t& word) {
            const bool clear = *text == '~';
            const uint64_t value = std::strtoull(text + clear, nullptr, 0);
            word = clear ? word & ~value : value;
        };
        if (*env != ':') apply(env, word0);
        if (const char* second = std::strchr(env, ':')) apply(second + 1, word1);
    }
    const auto has = [](uint64_t word, int bit) { return ((word >> bit) & 1) != 0; };
    const bool ssse3 = has(word0, 32 + 9), avx = has(word0, 32 + 28), intel = has(word0, 30);
    const bool bmi1 = has(word1, 3), avx2 = has(word1, 5) && osSavesYmm, bmi2 = has(word1, 8);
    const bool sha = has(word1, 29), avx512f = has(word1, 16);
    const std::pair<bool, const char*> named[] = {
        {ssse3, "ssse3"}, {avx, "avx"},         {avx2, "avx2"}, {bmi1, "bmi1"},
        {bmi2, "bmi2"},   {avx512f, "avx512f"}, {sha, "sha_ni"}};
    for (const auto& [present, name] : named)
        if (present) route.features += (route.features.empty() ? "" : " ") + std::string(name);
    // libcrypto's order of preference; AVX-512 has no SHA-256 path of its own there.
    if (sha)
        route.path = "SHA extensions";
    else if (avx2 && bmi1 && bmi2)
        route.path = "AVX2 with BMI1/BMI2, no SHA extensions";
    else if (avx && ssse3 && intel)
        route.path = "AVX, no SHA extensions";
    else if (ssse3)
        route.path = "SSSE3, no SHA extensions";
    else
        route.path = "plain integer code";
    route.eightLanes = avx2 && !sha;
#else
    route.path = "libcrypto's own choice for this processor";
#endif
    return route;
}

} // namespace

const Sha256Route& sha256Route() {
    static const Sha256Route route = findRoute();
    return route;
}

void sha256Each(const uint8_t* const* messages, size_t count, size_t size, Sha256Digest* out) {
    size_t done = 0;
    if (sha256Route().eightLanes)
        for (; count - done >= 8; done += 8)
            detail::sha256EightLanes(messages + done, size, out + done);
    for (; done < count; done++) out[done] = Sha256::of(messages[done], size);
}

Sha256::Sha256() {
    if (evp()) evp_ = evp()->newContext();
    start();
}

Sha256::~Sha256() {
    if (evp_) evp()->freeContext(evp_);
}

void Sha256::start() {
    if (evp_ && evp()->init(evp_, evp()->sha256, nullptr) == 1) return;
    if (evp_) evp()->freeContext(evp_);
    evp_ = nullptr;
    pv_sha256_init(&core_);
}

void Sha256::add(const void* data, size_t size) {
    if (size == 0) return; // data may then be null
    if (evp_) {
        // EVP_DigestUpdate only fails on a context that was never started, and start() makes
        // sure of that.
        evp()->update(evp_, data, size);
    } else {
        pv_sha256_update(&core_, data, size);
    }
}

Sha256Digest Sha256::finish() {
    Sha256Digest digest{};
    unsigned int length = 0;
    if (evp_) {
        evp()->final(evp_, digest.data(), &length);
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
