// The writer's reading of a system image on fuzzed files, with both engines: members, padding
// and damage are told apart without reading out of bounds, an image both engines accept comes
// out the same from each, the size reported never falls below what was written, and a sidecar
// holds nothing but its number.
//
// Input: one byte that sets the size of each read, then the image file.
#include "fuzz_common.h"

#include "Inflater.h"
#include "TotalSize.h"

#include <algorithm>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr size_t OUTPUT_LIMIT = 64 << 20; // a deflate bomb is cut off here

struct Reading {
    bool ok = false;
    Bytes out;
};

Reading readAll(std::unique_ptr<Inflater> engine, size_t cap, uint64_t fileSize) {
    Reading r;
    std::vector<uint8_t> chunk(cap);
    for (;;) {
        const ptrdiff_t n = engine->fill(chunk.data(), cap);
        FUZZ_CHECK(engine->consumed() <= fileSize);
        if (n < 0) {
            FUZZ_CHECK(!engine->error().empty());
            return r;
        }
        if (n == 0 || r.out.size() >= OUTPUT_LIMIT) break;
        r.out.insert(r.out.end(), chunk.begin(), chunk.begin() + n);
    }
    r.ok = true;
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t cap = 1 + size_t(data[0]) * 257;
    const int fd = memfd_create("image", 0);
    FUZZ_CHECK(fd >= 0);
    FUZZ_CHECK(write(fd, data + 1, size - 1) == ssize_t(size - 1));

    lseek(fd, 0, SEEK_SET);
    const Reading zlib = readAll(makeZlibInflater(fd), cap, size - 1);
    lseek(fd, 0, SEEK_SET);
    if (std::unique_ptr<Inflater> isal = makeIsalInflater(fd)) {
        const Reading other = readAll(std::move(isal), cap, size - 1);
        if (zlib.ok && other.ok) FUZZ_CHECK(zlib.out == other.out);
    }

    const TotalSize total = TotalSize::of("/nonexistent/image.img.gz", fd);
    FUZZ_CHECK(total.source != TotalSize::Source::sidecar);
    const uint64_t written = zlib.out.size();
    FUZZ_CHECK(total.report(written, size - 1) >= written);
    FUZZ_CHECK(total.report(0, 0) >= total.atLeast());
    close(fd);

    // The same bytes as a sidecar's text, of which the writer reads at most 64: accepted only
    // as up to 19 digits (a line break after them aside), with their value.
    const std::string text(reinterpret_cast<const char*>(data + 1), std::min<size_t>(size - 1, 64));
    uint64_t sidecar = 0;
    if (TotalSize::parseSidecar(text, sidecar)) {
        const std::string digits = text.back() == '\n' ? text.substr(0, text.size() - 1) : text;
        FUZZ_CHECK(!digits.empty() && digits.size() <= 19);
        FUZZ_CHECK(digits.find_first_not_of("0123456789") == std::string::npos);
        FUZZ_CHECK(sidecar == std::stoull(digits));
    }
    return 0;
}
