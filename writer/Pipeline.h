// The write and the read-back, each spread over threads so that the slow parts overlap:
// inflating, hashing and writing run at once on a ring of large aligned buffers, and reading
// back overlaps with hashing what was read.
#pragma once

#include "Stop.h"

#include <cstdint>
#include <functional>

class Inflater;
class Target;

struct WriteResult {
    uint64_t written = 0;
    uint8_t sha256[32] = {};
};

// Called after each buffer reaches the drive with the bytes written so far.
using OnWritten = std::function<void(uint64_t written)>;
// Called after each buffer read back is hashed, with the bytes checked so far.
using OnChecked = std::function<void(uint64_t checked)>;

// Writes the whole image onto the target from its start. False when stopped: `stop` says why.
bool writeImage(Inflater& image, Target& target, Stop& stop, const OnWritten& onWritten,
                WriteResult& result);

// Reads the first `length` bytes of the target back and hashes them. False when stopped.
bool readBack(Target& target, uint64_t length, Stop& stop, const OnChecked& onChecked,
              uint8_t sha256[32]);
