#include "SampleDrive.h"

#include "SampleDocs.h"
#include "SampleStats.h"

#include <filesystem>

namespace {

constexpr SampleTime FLASHED{16120, 19 * 3600}; // 2024-02-18, before the first writing day

// The folder must be new or empty: the tool writes "stats.db" and documents, and must never be
// pointed at a real drive by mistake and overwrite what is on it.
bool prepare_folder(const std::string& dir, std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec || !std::filesystem::is_directory(dir)) {
        *error = "cannot create the folder " + dir;
        return false;
    }
    if (!std::filesystem::is_empty(dir, ec) || ec) {
        *error = "the folder " + dir + " is not empty";
        return false;
    }
    return true;
}

uint64_t fresh_seed() {
    uint64_t seed = 0;
    pv_random_bytes(&seed, sizeof seed);
    return seed;
}

} // namespace

bool make_sample_drive(const SampleOptions& options, std::string* error) {
    if (!prepare_folder(options.dir, error)) return false;
    const std::string& root = options.dir;
    SampleRandom rng(options.seed ? *options.seed : fresh_seed());
    if (!write_system_marks(root, FLASHED)) {
        *error = "cannot write the system files";
        return false;
    }
    if (options.fresh) return true;

    pv_drive_key key;
    if (!sample_key(options.seed, &key)) {
        *error = "the system random number generator failed";
        return false;
    }
    SampleRandom stats_rng = rng.fork(1), docs_rng = rng.fork(2);
    const std::vector<WritingDay> days = plan_writing_days(stats_rng, options.days);
    bool ok = (!options.provisioned || write_key_file(root, key, FLASHED)) &&
              write_stats(root, key, days, stats_rng) && write_documents(root, days, docs_rng);
    wipe(&key, sizeof key);
    if (!ok) *error = "cannot write the drive's files";
    return ok;
}
