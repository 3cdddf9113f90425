// How many bytes the image will put on the drive, for the progress reports and the size check.
//
// The image's build writes the exact size into a sidecar, NAME.img.gz.size. Without one, the
// gzip trailer's size field is used: exact below 4 GiB, the true size modulo 2^32 above, and
// only the last member's size in a file of several members (bgzip's last member is empty). A
// trailer value that deflate could not have produced from a file of this size (smaller than the
// file, or over 1032 times larger) is not used: the total is then extrapolated from how far
// the compressed file has been read.
#pragma once

#include <cstdint>
#include <string>

struct TotalSize {
    enum class Source { sidecar, trailer, estimate };

    Source source = Source::estimate;
    uint64_t size = 0;       // the sidecar's or the trailer's value
    uint64_t compressed = 0; // the image file's size

    // Reads the open sidecar (-1 for none), else the trailer of the open image.
    static TotalSize of(int sidecarFd, int imageFd);
    // The same with the sidecar beside imagePath.
    static TotalSize of(const std::string& imagePath, int imageFd);

    // A sidecar holds one decimal number, optionally followed by a line break.
    static bool parseSidecar(const std::string& text, uint64_t& size);

    // The least number of bytes the image holds, for the check against the drive's size before
    // it is touched; 0 when unknown. Only the sidecar counts: the last four bytes of a cut file,
    // or of one with garbage after its end, can be anything, and such an image is damaged, not
    // too large.
    uint64_t atLeast() const { return source == Source::sidecar ? size : 0; }

    // The total to report after `written` bytes, with `consumed` compressed bytes read: never
    // below written.
    uint64_t report(uint64_t written, uint64_t consumed) const;
};
