// The write and the read-back, each spread over threads so that the slow parts overlap:
// inflating, hashing and writing run at once on a ring of large aligned buffers, and reading
// back overlaps with hashing what was read. Each piece of the image (one buffer's worth) gets a
// SHA-256 of its own, so several threads hash at once and a read-back that differs tells where.
#pragma once

#include "Stop.h"
#include "platform/Sha256.h"

#include <cstdint>
#include <functional>
#include <vector>

class Inflater;
class Target;

// The image is hashed and compared in pieces of this size from its start (the last one may be
// shorter): eight to a buffer, hashed side by side where the processor can; a 64 GB image keeps
// 4 MiB of digests.
constexpr size_t pieceSize = 512 << 10;

struct WriteResult {
    uint64_t written = 0;
    std::vector<Platform::Sha256Digest> pieces; // one per pieceSize bytes written, in order
};

// Called after each buffer reaches the drive with the bytes written so far.
using OnWritten = std::function<void(uint64_t written)>;
// Called a few times during the read-back and once at its end with the bytes from the start of
// the drive that were read back and found as written.
using OnChecked = std::function<void(uint64_t checked)>;

// Writes the whole image onto the target from its start. False when stopped: `stop` says why.
bool writeImage(Inflater& image, Target& target, Stop& stop, const OnWritten& onWritten,
                WriteResult& result);

// Reads what was written back and compares it piece by piece. False when stopped: a piece that
// differs stops it with a message that says where.
bool readBack(Target& target, const WriteResult& written, Stop& stop, const OnChecked& onChecked);

// Looks up once what the write and the read-back would otherwise look up on their way (the
// number of processors, libcrypto's configuration), so that they need no file once the writer
// has confined itself.
void preparePipeline();

// Threads that hash at once, for this machine: enough to outpace a fast drive without the SHA
// extensions, one at the least, six at most.
unsigned hashThreads();
