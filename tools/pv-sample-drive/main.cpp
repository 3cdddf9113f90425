// pv-sample-drive DIR [--seed N] [--days N] [--unprovisioned] [--fresh]
//
// Makes a realistic drive folder for tests, demos and screenshots: a key file, the two
// statistics copies, three documents with snapshot histories and the system's own marks. With
// --seed the folder is the same byte for byte on every run.
#include "SampleDrive.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr uint32_t maxDays = 2000;

const char* const USAGE =
    "usage: pv-sample-drive DIR [--seed N] [--days N] [--unprovisioned] [--fresh]\n"
    "  --seed N         the same drive, byte for byte, on every run with the same N\n"
    "  --days N         days of writing in the statistics (default 120, at most 2000)\n"
    "  --unprovisioned  no key file: the drive is not set up yet\n"
    "  --fresh          only what a freshly flashed stick holds\n";

bool parse_number(const char* text, uint64_t max, uint64_t* out) {
    if (text == nullptr || *text < '0' || *text > '9') return false;
    char* end = nullptr;
    errno = 0;
    unsigned long long v = strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0' || v > max) return false;
    *out = v;
    return true;
}

bool parse_arguments(int argc, char** argv, SampleOptions* options) {
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        uint64_t n = 0;
        if (strcmp(arg, "--seed") == 0) {
            if (!parse_number(i + 1 < argc ? argv[++i] : nullptr, UINT64_MAX, &n)) return false;
            options->seed = n;
        } else if (strcmp(arg, "--days") == 0) {
            if (!parse_number(i + 1 < argc ? argv[++i] : nullptr, maxDays, &n)) return false;
            options->days = uint32_t(n);
        } else if (strcmp(arg, "--unprovisioned") == 0) {
            options->provisioned = false;
        } else if (strcmp(arg, "--fresh") == 0) {
            options->fresh = true;
        } else if (arg[0] == '-' || !options->dir.empty()) {
            return false;
        } else {
            options->dir = arg;
        }
    }
    return !options->dir.empty();
}

} // namespace

int main(int argc, char** argv) {
    SampleOptions options;
    if (!parse_arguments(argc, argv, &options)) {
        fputs(USAGE, stderr);
        return 2;
    }
    std::string error;
    if (!make_sample_drive(options, &error)) {
        fprintf(stderr, "pv-sample-drive: %s\n", error.c_str());
        return 1;
    }
    printf("pv-sample-drive: wrote %s (%s)\n", options.dir.c_str(),
           options.fresh         ? "freshly flashed"
           : options.provisioned ? "provisioned"
                                 : "not provisioned");
    return 0;
}
