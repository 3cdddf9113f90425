// The capacity probe: finds a drive that claims more than it keeps before an image is written.
//
// A counterfeit drive reports a large size and keeps a small one. Past its real end it either
// drops what is written (reads give zeros or garbage) or wraps it onto the start (the address
// is taken modulo the real size). The probe writes marker blocks whose every 512-byte sector
// names this run and its own place on the drive, makes them durable and out of every cache,
// then reads them all back:
// - a sector that is not one of this run's markers was dropped (or the drive is failing);
// - a sector that names another place was wrapped there from that place, and the distance
//   between the two is the real size.
//
// The markers form a difference cover: one contiguous run at the start, one marker every run
// length across the rest. A wrap at any real size R lands the first marker past R inside the run
// at the start, so it shows whatever R is; a drop shows at the first marker past R.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace CapacityProbe {

using Nonce = std::array<uint8_t, 16>;

inline constexpr uint64_t sectorSize = 512;
// A marker's size and the step of the run at the start.
inline constexpr uint64_t markerSize = 4096;
// What the probe may write at the most.
inline constexpr uint64_t budget = 64ull << 20;

// A stretch of the drive the probe writes and reads back as one transfer.
struct Span {
    uint64_t offset = 0;
    uint64_t length = 0;
};

// Where the markers go on a drive of `size` bytes, in order and apart: the run at the start,
// one marker a run length after it across the rest, one at every power of two, and the last
// block. Each span is a whole number of markers.
std::vector<Span> layout(uint64_t size);

// Fills `length` bytes (whole sectors) that will stand at `offset` on the drive.
void fill(uint8_t* data, uint64_t length, uint64_t offset, const Nonce& nonce);

// The place a sector read back names, when it is one of this run's marker sectors, intact;
// UINT64_MAX otherwise.
uint64_t namedOffset(const uint8_t* sector, const Nonce& nonce);

// The drive as the probe sees it. Buffers are aligned for direct I/O; each call returns 0 or
// an errno. settle() makes what was written durable and drops every cache of it, so that the
// reads that follow reach the drive.
struct Io {
    std::function<int(const uint8_t* data, uint64_t length, uint64_t offset)> write;
    std::function<int()> settle;
    std::function<int(uint8_t* data, uint64_t length, uint64_t offset)> read;
};

struct Result {
    enum class Kind { sound, counterfeit, failed, stopped };
    Kind kind = Kind::sound;
    uint64_t keeps = 0;   // counterfeit: about what the drive really keeps, in bytes
    int error = 0;        // failed: the errno of the transfer that failed
    uint64_t at = 0;      // failed: where
    bool writing = false; // failed: a write (else a read or the settling)
};

// Probes a drive of `size` bytes. progress(done, total) is told the bytes written and read
// back so far of twice what the layout holds; it returns false to stop the probe.
Result probe(uint64_t size, const Io& io, const Nonce& nonce,
             const std::function<bool(uint64_t done, uint64_t total)>& progress);

// What the probe writes on a drive of `size` bytes.
uint64_t probedBytes(uint64_t size);

} // namespace CapacityProbe
