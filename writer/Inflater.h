// Gzip decompression of a whole image file, member after member: images made by pigz or bgzip
// consist of many gzip members, and some tools pad the file with zeros after the last one.
// Every member's CRC is checked, so a damaged image stops the write.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Inflater {
public:
    // Reads the compressed image from fd (not closed here).
    explicit Inflater(int fd);
    virtual ~Inflater() = default;
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Fills out with the next up to cap bytes of the image and returns how many; fewer than cap
    // only at its end, 0 after it. -1 when the image is damaged or cannot be read: error() then
    // says why in words for the user.
    ptrdiff_t fill(uint8_t* out, size_t cap);

    const std::string& error() const { return error_; }

    // Compressed bytes taken in so far; safe to read from another thread.
    uint64_t consumed() const { return consumed_.load(std::memory_order_relaxed); }

protected:
    enum class Step { more, memberEnd, failed };

    // One call of the engine: inflates from [in, in + inLen) into [out, out + outLen) and moves
    // both pointers and lengths past what it used. On failure it sets error_.
    virtual Step step(const uint8_t*& in, size_t& inLen, uint8_t*& out, size_t& outLen) = 0;
    // Prepares the engine for the next member.
    virtual void restart() = 0;

    std::string error_;

private:
    bool refill();
    bool betweenMembers(bool& finished);

    int fd_;
    std::unique_ptr<uint8_t[]> buf_;
    const uint8_t* in_ = nullptr;
    size_t inLen_ = 0;
    bool eof_ = false;
    bool inMember_ = false;
    bool padding_ = false;
    bool finished_ = false;
    uint64_t members_ = 0;
    std::atomic<uint64_t> consumed_{0};
};

// The fastest engine this build has: ISA-L where it was found, else zlib.
std::unique_ptr<Inflater> makeInflater(int fd);
// Each engine by name, for the tests; makeIsalInflater gives null in a build without ISA-L.
std::unique_ptr<Inflater> makeZlibInflater(int fd);
std::unique_ptr<Inflater> makeIsalInflater(int fd);
