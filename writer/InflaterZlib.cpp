// The zlib engine: the fallback for builds without ISA-L, and the reference in the tests.
#include "Inflater.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace {

class ZlibInflater final : public Inflater {
public:
    explicit ZlibInflater(int fd)
        : Inflater(fd) {
        inflateInit2(&z_, 16 + MAX_WBITS); // gzip wrapper only
    }
    ~ZlibInflater() override { inflateEnd(&z_); }

private:
    Step step(const uint8_t*& in, size_t& inLen, uint8_t*& out, size_t& outLen) override {
        z_.next_in = const_cast<Bytef*>(in);
        z_.avail_in = static_cast<uInt>(std::min<size_t>(inLen, UINT_MAX));
        z_.next_out = out;
        z_.avail_out = static_cast<uInt>(std::min<size_t>(outLen, UINT_MAX));
        const size_t offered = z_.avail_in, room = z_.avail_out;
        const int rc = inflate(&z_, Z_NO_FLUSH);
        in += offered - z_.avail_in;
        inLen -= offered - z_.avail_in;
        out += room - z_.avail_out;
        outLen -= room - z_.avail_out;
        if (rc == Z_STREAM_END) return Step::memberEnd;
        if (rc == Z_OK || rc == Z_BUF_ERROR) return Step::more;
        const bool badCheck = z_.msg && std::string(z_.msg) == "incorrect data check";
        error_ = badCheck ? "its checksum does not match" : "its compressed data is damaged";
        return Step::failed;
    }

    void restart() override { inflateReset(&z_); }

    z_stream z_{};
};

} // namespace

std::unique_ptr<Inflater> makeZlibInflater(int fd) {
    return std::make_unique<ZlibInflater>(fd);
}
