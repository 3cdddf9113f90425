#include "Inflater.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {
constexpr size_t inputSize = 1 << 20;
}

Inflater::Inflater(int fd)
    : fd_(fd)
    , buf_(new uint8_t[inputSize]) {} // left unfilled: only what read() stores is ever used

// Moves what is left to the front of the buffer and reads more behind it. False at the end of
// the file or on a read error (which sets error_).
bool Inflater::refill() {
    if (eof_) return false;
    if (inLen_ == inputSize) { // a full buffer the engine cannot use: not gzip data any more
        error_ = "it cannot be decoded";
        return false;
    }
    if (inLen_ > 0 && in_ != buf_.get()) std::memmove(buf_.get(), in_, inLen_);
    in_ = buf_.get();
    for (;;) {
        const ssize_t n = ::read(fd_, buf_.get() + inLen_, inputSize - inLen_);
        if (n > 0) {
            inLen_ += static_cast<size_t>(n);
            return true;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error_ = std::string("the image cannot be read: ") + std::strerror(errno);
        eof_ = true;
        return false;
    }
}

// Between two members: the next one must begin with the gzip magic, or the file must end,
// possibly after zero padding. Returns false on anything else.
bool Inflater::betweenMembers(bool& finished) {
    while (inLen_ < 2 && !eof_ && refill()) {}
    if (!error_.empty()) return false;
    if (inLen_ == 0) {
        finished = true;
        if (members_ == 0) error_ = "it is not a gzip file";
        return members_ > 0;
    }
    if (in_[0] == 0 && members_ > 0) padding_ = true;
    if (padding_) {
        const uint8_t* end = in_ + inLen_;
        const uint8_t* firstData = std::find_if(in_, end, [](uint8_t b) { return b != 0; });
        consumed_ += static_cast<uint64_t>(firstData - in_);
        inLen_ = static_cast<size_t>(end - firstData);
        in_ = firstData;
        if (inLen_ == 0) return true; // more zeros, or the end, on the next round
        error_ = "there is unexpected data after its end";
        return false;
    }
    if (inLen_ >= 2 && in_[0] == 0x1f && in_[1] == 0x8b) {
        if (members_ > 0) restart();
        inMember_ = true;
        return true;
    }
    error_ = members_ == 0 ? "it is not a gzip file" : "there is unexpected data after its end";
    return false;
}

ptrdiff_t Inflater::fill(uint8_t* out, size_t cap) {
    size_t room = cap;
    while (room > 0 && !finished_) {
        if (!inMember_) {
            if (!betweenMembers(finished_)) return -1;
            continue;
        }
        if (inLen_ == 0) refill();
        if (!error_.empty()) return -1;
        const size_t inBefore = inLen_, roomBefore = room;
        const Step s = step(in_, inLen_, out, room);
        consumed_ += inBefore - inLen_;
        if (s == Step::failed) return -1;
        if (s == Step::memberEnd) {
            inMember_ = false;
            members_++;
            continue;
        }
        if (inLen_ == inBefore && room == roomBefore && !refill()) {
            if (error_.empty()) error_ = "it ends too early (the file is cut short)";
            return -1;
        }
    }
    return static_cast<ptrdiff_t>(cap - room);
}
