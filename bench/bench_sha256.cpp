// SHA-256 throughput on 64 KiB buffers: the application's bulk routine (platform/Sha256), the
// core's portable and accelerated block paths, and OpenSSL's EVP SHA-256 as the peer. Run with
// OPENSSL_ia32cap set (see scripts/bench) it measures libcrypto's paths for processors without
// the SHA extensions on one that has them.
#include "internal.h"
#include "platform/Sha256.h"
#include "ratio_report.h"

#include <openssl/evp.h>

#include <vector>

namespace {

constexpr size_t bufferSize = 64 * 1024;

const std::vector<uint8_t>& buffer() {
    static const std::vector<uint8_t> data = [] {
        std::vector<uint8_t> d(bufferSize);
        for (size_t i = 0; i < d.size(); i++) d[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
        return d;
    }();
    return data;
}

void hash_with(benchmark::State& state, sha256_blocks_fn blocks) {
    const std::vector<uint8_t>& data = buffer();
    uint8_t out[32];
    for (auto _ : state) {
        sha256_ctx ctx;
        sha256_init(&ctx);
        sha256_update_with(&ctx, data.data(), data.size(), blocks);
        sha256_final_with(&ctx, out, blocks);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

void BM_Sha256CorePortable(benchmark::State& state) {
    hash_with(state, sha256_blocks_portable);
}

void BM_Sha256CoreAccelerated(benchmark::State& state) {
    if (!sha256_shani_available()) {
        state.SkipWithError("this processor has no SHA extensions");
        return;
    }
    if (Platform::sha256Route().path != "SHA extensions") {
        state.SkipWithError("libcrypto was told to do without the SHA extensions");
        return;
    }
    hash_with(state, sha256_blocks_shani);
}

// A whole stream at a time, as every file and image is fingerprinted.
void BM_Sha256Bulk(benchmark::State& state) {
    const std::vector<uint8_t>& data = buffer();
    Platform::Sha256 sha;
    for (auto _ : state) {
        sha.add(data.data(), data.size());
        benchmark::DoNotOptimize(sha.finish());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

// Eight 64 KiB pieces at once, as pv-writer hashes its pieces.
void BM_Sha256Each(benchmark::State& state) {
    const std::vector<uint8_t>& data = buffer();
    std::vector<std::vector<uint8_t>> pieces(8, data);
    const uint8_t* messages[8];
    for (int i = 0; i < 8; i++) messages[i] = pieces[size_t(i)].data();
    Platform::Sha256Digest out[8];
    for (auto _ : state) {
        Platform::sha256Each(messages, 8, data.size(), out);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 8 * int64_t(data.size()));
}

void BM_Sha256OpenSSL(benchmark::State& state) {
    const std::vector<uint8_t>& data = buffer();
    EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int out_len = 0;
    for (auto _ : state) {
        EVP_DigestInit_ex(ctx, md, nullptr);
        EVP_DigestUpdate(ctx, data.data(), data.size());
        EVP_DigestFinal_ex(ctx, out, &out_len);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
    EVP_MD_CTX_free(ctx);
    EVP_MD_free(md);
}

// Repetitions of all four interleave at random (see main), so that a load from elsewhere falls
// on the routine and its peer alike.
BENCHMARK(BM_Sha256OpenSSL)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK(BM_Sha256Bulk)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK(BM_Sha256Each)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Sha256CorePortable)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Sha256CoreAccelerated)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    argc = int(args.size());
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    RatioReport report;
    benchmark::RunSpecifiedBenchmarks(&report);
    benchmark::Shutdown();

    const Platform::Sha256Route& route = Platform::sha256Route();
    std::printf("\ncpu features: %s\n", route.features.empty() ? "none" : route.features.c_str());
    std::printf("libcrypto's path: %s\n", route.path.c_str());
    std::printf("many at once: %s\n",
                route.eightLanes ? "eight side by side (AVX2)" : "one after another");
    report.print_throughput("sha256 bulk (platform)", "BM_Sha256Bulk");
    report.print_throughput("sha256 OpenSSL EVP", "BM_Sha256OpenSSL");
    report.print_throughput("sha256 many at once", "BM_Sha256Each");
    report.print_throughput("sha256 core portable", "BM_Sha256CorePortable");
    report.print_throughput("sha256 core accelerated", "BM_Sha256CoreAccelerated");
    report.print_ratio("sha256 ratio bulk/OpenSSL (" + route.path + ")", "BM_Sha256Bulk",
                       "BM_Sha256OpenSSL", 0.95);
    report.print_ratio("sha256 ratio many-at-once/OpenSSL", "BM_Sha256Each", "BM_Sha256OpenSSL", 0);
    // The alternative to the bulk routine: the core's own code on this path.
    report.print_ratio("sha256 ratio core-portable/OpenSSL", "BM_Sha256CorePortable",
                       "BM_Sha256OpenSSL", 0);
    report.print_ratio("sha256 ratio core-accelerated/OpenSSL", "BM_Sha256CoreAccelerated",
                       "BM_Sha256OpenSSL", 0);
    return 0;
}
