// The history log reader on any log: it never fails on content, no more entries come out than
// there are lines, every text field is NUL-terminated, the hash is never read, and version
// reads of any entry keep to their contract.
#include "history_inputs.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// One drive folder for the whole run, with a version file the fuzzed lines may name.
const std::string& drive_root() {
    static const std::string root = [] {
        // In memory where there is a tmpfs: a log written to disk for every input is slow.
        const fs::path base = fs::is_directory("/dev/shm") ? "/dev/shm" : fs::temp_directory_path();
        std::string tmpl = (base / "pv-fuzz-history-XXXXXX").string();
        FUZZ_CHECK(mkdtemp(tmpl.data()) != nullptr);
        fs::create_directories(tmpl + "/.pvv/doc.md");
        std::ofstream(tmpl + "/.pvv/doc.md/v1") << "version one\n";
        return tmpl;
    }();
    static const bool cleanup = [] {
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(drive_root(), ec);
        });
        return true;
    }();
    (void)cleanup;
    return root;
}

// A NUL inside a field is copied like any byte, so only the closing NUL is certain.
void check_field(const char* field, size_t size) {
    FUZZ_CHECK(field[size - 1] == '\0');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& root = drive_root();
    {
        std::ofstream log(root + "/.pvv/doc.md/history.log", std::ios::binary | std::ios::trunc);
        log.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    int32_t err = 1;
    pv_history* h = pv_history_open(root.c_str(), "doc.md", &err);
    FUZZ_CHECK(h != nullptr && err == 0);
    size_t lines = 1;
    for (size_t i = 0; i < size; i++) lines += data[i] == '\n';
    const int32_t count = pv_history_count(h);
    FUZZ_CHECK(count >= 0 && size_t(count) <= lines);
    for (int32_t i = 0; i < count; i++) {
        pv_history_entry e;
        FUZZ_CHECK(pv_history_get(h, i, &e) == 0);
        FUZZ_CHECK(e.hash == 0);
        check_field(e.branch, sizeof e.branch);
        check_field(e.file, sizeof e.file);
        check_field(e.when, sizeof e.when);
        check_field(e.tag, sizeof e.tag);
        char buf[8];
        int32_t n = pv_version_read(h, e.id, buf, sizeof buf);
        // Only v1 (12 bytes) and the log itself are files in the folder.
        FUZZ_CHECK(n == PV_E_IO || n == 12 || n == int32_t(size));
    }
    pv_history_entry e;
    FUZZ_CHECK(pv_history_get(h, count, &e) == PV_E_BAD_ARGUMENT);
    pv_history_close(h);
    return 0;
}
