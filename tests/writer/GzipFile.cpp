/*
 * Makes gzip test data: repeatable bytes from a seeded generator, a gzip member compressed in
 * memory, and a file that lives as long as its object.
 */
#include "GzipFile.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <zlib.h>

std::string gzipMember(const std::string& data, int level) {
    z_stream z{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
    if (deflateInit2(&z, level, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // deflateBound() covers the worst case, so a single deflate() call with Z_FINISH can reach the
    // end of the stream.
    std::string out(deflateBound(&z, data.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::string imageLikeBytes(size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    std::string out;
    out.reserve(size);
    static const char* words[] = {"drive ", "words ", "Penvale ", "the ", "of ", "write\n"};
    while (out.size() < size) {
        const size_t run = 1 + rng() % 70000;
        switch (rng() % 3) {
        case 0:
            for (size_t i = 0; i < run; i++) out += static_cast<char>(rng());
            break;
        case 1:
            for (size_t n = 0; n < run; n += 6) out += words[rng() % 6];
            break;
        default:
            out.append(run, '\0');
        }
    }
    // The last run may go past size, by up to 70000 bytes or so; the excess is cut off here.
    out.resize(size);
    return out;
}

TempFile::TempFile(const std::string& contents, const std::string& name) {
    char folder[] = "/tmp/pv-writer-test-XXXXXX";
    if (!mkdtemp(folder)) throw std::runtime_error("mkdtemp");
    folder_ = folder;
    path_ = folder_ + "/" + name;
    std::ofstream(path_, std::ios::binary) << contents;
}

TempFile::~TempFile() {
    // With an error code remove_all() reports a failure instead of throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
}
