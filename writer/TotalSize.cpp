/*
 * Works out the image's total size once, from the sidecar if it parses, else from a gzip trailer
 * whose value is plausible; otherwise the source stays an estimate with size 0. Reporting then
 * starts from that stored result and falls back on the progress so far when the size is missing or
 * outgrown.
 */
#include "TotalSize.h"

#include "RegularFile.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool readSmallFile(int fd, std::string& text) {
    if (fd < 0) return false;
    // A longer file is cut to 64 bytes, still too many digits for parseSidecar to accept.
    char buf[64];
    ssize_t n;
    do n = pread(fd, buf, sizeof buf, 0);
    while (n < 0 && errno == EINTR);
    if (n < 0) return false;
    text.assign(buf, static_cast<size_t>(n));
    return true;
}

// Deflate neither makes data noticeably larger nor shrinks it more than 1032 times; a trailer
// outside these bounds is not the size of the whole image (or the file is cut short).
bool plausible(uint64_t size, uint64_t compressed) {
    // For 6400 compressed bytes, sizes from 5276 to 6605831 pass. Adding 1024 on the left keeps
    // tiny files from wrapping below zero.
    return size + 1024 >= compressed - compressed / 64 && size / 1032 <= compressed;
}

} // namespace

bool TotalSize::parseSidecar(const std::string& text, uint64_t& size) {
    std::string digits = text;
    if (!digits.empty() && digits.back() == '\n') digits.pop_back();
    // Nineteen digits always fit in 64 bits; twenty might overflow.
    if (digits.empty() || digits.size() > 19) return false;
    uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    size = value;
    return true;
}

TotalSize TotalSize::of(const std::string& imagePath, int imageFd) {
    const int sidecar = openRegularFile(imagePath + ".size");
    const TotalSize t = of(sidecar, imageFd);
    if (sidecar >= 0) close(sidecar);
    return t;
}

TotalSize TotalSize::of(int sidecarFd, int imageFd) {
    TotalSize t;
    struct stat st {};
    if (fstat(imageFd, &st) == 0) t.compressed = static_cast<uint64_t>(st.st_size);

    std::string text;
    if (readSmallFile(sidecarFd, text) && parseSidecar(text, t.size)) {
        t.source = Source::sidecar;
        return t;
    }
    uint8_t trailer[4];
    // A gzip header and trailer alone take 18 bytes; the bound also keeps the offset from wrapping
    // when fstat failed.
    if (t.compressed >= 18 &&
        pread(imageFd, trailer, 4, static_cast<off_t>(t.compressed - 4)) == 4) {
        const uint64_t isize = uint64_t(trailer[0]) | uint64_t(trailer[1]) << 8 |
                               uint64_t(trailer[2]) << 16 | uint64_t(trailer[3]) << 24;
        if (plausible(isize, t.compressed)) {
            t.source = Source::trailer;
            t.size = isize;
        }
    }
    return t;
}

uint64_t TotalSize::report(uint64_t written, uint64_t consumed) const {
    if (source != Source::estimate && written <= size) return size;
    if (source == Source::sidecar) return written;
    // Extrapolate: the rest of the file inflates as the part read so far did.
    uint64_t guess = compressed;
    // With 300 bytes written from 100 of 1000 consumed, the guess is 3000.
    if (consumed > 0 && written > 0) {
        const long double ratio = static_cast<long double>(written) / consumed;
        const long double total = ratio * static_cast<long double>(compressed);
        guess = total < 1.8e19L ? static_cast<uint64_t>(total) : UINT64_MAX;
    }
    return guess > written ? guess : written;
}
