// The ISA-L engine: several times zlib's inflate speed, which keeps the writer's decompression
// ahead of a fast drive.
#include "Inflater.h"

#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <climits>

namespace {

class IsalInflater final : public Inflater {
public:
    explicit IsalInflater(int fd)
        : Inflater(fd)
        , state_(std::make_unique<inflate_state>()) {
        isal_inflate_init(state_.get());
        state_->crc_flag = ISAL_GZIP; // parse the gzip header, check the CRC of the trailer
    }

private:
    Step step(const uint8_t*& in, size_t& inLen, uint8_t*& out, size_t& outLen) override {
        inflate_state& s = *state_;
        s.next_in = const_cast<uint8_t*>(in);
        s.avail_in = static_cast<uint32_t>(std::min<size_t>(inLen, UINT32_MAX));
        s.next_out = out;
        s.avail_out = static_cast<uint32_t>(std::min<size_t>(outLen, UINT32_MAX));
        const size_t offered = s.avail_in, room = s.avail_out;
        const int rc = isal_inflate(&s);
        if (rc < 0) {
            // The stream's counters are not to be trusted after an error (avail_in can wrap).
            error_ = rc == ISAL_INCORRECT_CHECKSUM ? "its checksum does not match"
                     : rc == ISAL_UNSUPPORTED_METHOD
                         ? "it uses a compression method other than gzip's"
                         : "its compressed data is damaged";
            return Step::failed;
        }
        // At a member's end the engine hands back the bytes it read ahead; they must lie in
        // what it was given this time, as the buffer before that may be gone.
        if (s.next_in < in || s.avail_in > offered || s.avail_out > room) {
            error_ = "its compressed data is damaged";
            return Step::failed;
        }
        in += offered - s.avail_in;
        inLen -= offered - s.avail_in;
        out += room - s.avail_out;
        outLen -= room - s.avail_out;
        return s.block_state == ISAL_BLOCK_FINISH ? Step::memberEnd : Step::more;
    }

    void restart() override {
        isal_inflate_reset(state_.get());
        state_->crc_flag = ISAL_GZIP;
    }

    std::unique_ptr<inflate_state> state_; // large: keep it off the stack
};

} // namespace

std::unique_ptr<Inflater> makeIsalInflater(int fd) {
    return std::make_unique<IsalInflater>(fd);
}

std::unique_ptr<Inflater> makeInflater(int fd) {
    return makeIsalInflater(fd);
}
