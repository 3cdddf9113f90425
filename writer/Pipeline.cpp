#include "Pipeline.h"

#include "Inflater.h"
#include "Target.h"

#include <pv_core.h>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Large enough that each direct write keeps a USB drive busy, small enough that several fit.
constexpr size_t chunkSize = 4 << 20;
constexpr int chunkCount = 8;

struct Chunk {
    uint8_t* data = nullptr;
    size_t len = 0;
    uint64_t offset = 0;
    std::atomic<int> holders{0}; // stages still using it; the last one gives it back
};

// A queue between two stages. pop() waits, and gives null once the queue is closed and empty or
// the whole run has stopped.
class Pipe {
public:
    explicit Pipe(Stop& stop)
        : stop_(stop) {
        stop_.onStop([this] { wake(); });
    }

    void push(Chunk* chunk) {
        {
            std::lock_guard lock(mutex_);
            items_.push_back(chunk);
        }
        ready_.notify_one();
    }

    Chunk* pop() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return stop_.stopped() || closed_ || !items_.empty(); });
        if (stop_.stopped() || items_.empty()) return nullptr;
        Chunk* chunk = items_.front();
        items_.pop_front();
        return chunk;
    }

    void close() {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        ready_.notify_all();
    }

private:
    void wake() {
        { std::lock_guard lock(mutex_); }
        ready_.notify_all();
    }

    Stop& stop_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Chunk*> items_;
    bool closed_ = false;
};

// The ring of buffers, aligned for direct I/O, and the queue of free ones.
class Ring {
public:
    Ring(Stop& stop, size_t alignment)
        : free(stop)
        , chunks_(chunkCount) {
        for (Chunk& c : chunks_) {
            c.data = static_cast<uint8_t*>(std::aligned_alloc(alignment, chunkSize));
            if (!c.data) {
                stop.fail("There is not enough memory to write the image.");
                return;
            }
            free.push(&c);
        }
    }
    ~Ring() {
        for (Chunk& c : chunks_) std::free(c.data);
    }

    void release(Chunk* chunk) {
        if (chunk->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) free.push(chunk);
    }

    Pipe free;

private:
    std::vector<Chunk> chunks_;
};

// Hashes chunks in order as they arrive, giving each back when done.
void hashStage(Pipe& in, Ring& ring, pv_sha256_ctx& sha) {
    while (Chunk* chunk = in.pop()) {
        pv_sha256_update(&sha, chunk->data, chunk->len);
        ring.release(chunk);
    }
}

size_t alignmentFor(const Target& target) {
    return target.blockSize() > 4096 ? target.blockSize() : 4096;
}

} // namespace

bool writeImage(Inflater& image, Target& target, Stop& stop, const OnWritten& onWritten,
                WriteResult& result) {
    Ring ring(stop, alignmentFor(target));
    Pipe toHash(stop), toWrite(stop);
    pv_sha256_ctx sha;
    pv_sha256_init(&sha);

    std::thread inflate([&] {
        uint64_t offset = 0;
        while (Chunk* chunk = ring.free.pop()) {
            const ptrdiff_t n = image.fill(chunk->data, chunkSize);
            if (n < 0) {
                stop.fail("The image is damaged or incomplete: " + image.error() + ".");
                break;
            }
            if (n == 0) break;
            chunk->len = static_cast<size_t>(n);
            chunk->offset = offset;
            offset += chunk->len;
            chunk->holders = 2;
            toHash.push(chunk);
            toWrite.push(chunk);
            if (static_cast<size_t>(n) < chunkSize) break;
        }
        toHash.close();
        toWrite.close();
    });
    std::thread hash([&] { hashStage(toHash, ring, sha); });

    while (Chunk* chunk = toWrite.pop()) {
        if (chunk->offset + chunk->len > target.size()) {
            stop.fail("The image is larger than the drive (" +
                      std::to_string(target.size() / 1048576) + " MB).");
            break;
        }
        if (int err = target.write(chunk->data, chunk->len, chunk->offset)) {
            stop.fail(writeFailure(err, chunk->offset));
            break;
        }
        result.written = chunk->offset + chunk->len;
        ring.release(chunk);
        onWritten(result.written);
    }
    inflate.join();
    hash.join();
    stop.clearWaiters();
    pv_sha256_final(&sha, result.sha256);
    return !stop.stopped();
}

bool readBack(Target& target, uint64_t length, Stop& stop, const OnChecked& onChecked,
              uint8_t sha256[32]) {
    Ring ring(stop, alignmentFor(target));
    Pipe toHash(stop);
    pv_sha256_ctx sha;
    pv_sha256_init(&sha);
    std::thread hash([&] { hashStage(toHash, ring, sha); });

    for (uint64_t offset = 0; offset < length;) {
        Chunk* chunk = ring.free.pop();
        if (!chunk) break;
        chunk->len = length - offset < chunkSize ? static_cast<size_t>(length - offset) : chunkSize;
        if (int err = target.read(chunk->data, chunk->len, offset)) {
            stop.fail(readFailure(err, offset));
            break;
        }
        chunk->holders = 1;
        toHash.push(chunk);
        offset += chunk->len;
        onChecked(offset);
    }
    toHash.close();
    hash.join();
    stop.clearWaiters();
    pv_sha256_final(&sha, sha256);
    return !stop.stopped();
}
