#include "Pipeline.h"

#include "Inflater.h"
#include "Target.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Large enough that each direct write keeps a USB drive busy, small enough that several fit.
constexpr size_t chunkSize = pieceSize;
constexpr unsigned maxHashThreads = 8;
// Every hashing thread holds a buffer, and the inflater, the drive and the reader one or two
// more: at most 12 buffers, 48 MiB.
unsigned chunkCount() {
    return hashThreads() + 4;
}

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
        , chunks_(chunkCount()) {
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

// Which pieces the hashing threads have finished, in whatever order they come, and how many
// from the start are finished with none missing.
class Finished {
public:
    void mark(size_t index) {
        std::lock_guard lock(mutex_);
        if (done_.size() <= index) done_.resize(index + 1);
        done_[index] = true;
        while (front_ < done_.size() && done_[front_]) front_++;
    }

    size_t front() {
        std::lock_guard lock(mutex_);
        return front_;
    }

private:
    std::mutex mutex_;
    std::vector<bool> done_;
    size_t front_ = 0;
};

// Runs `hash` on every chunk that arrives, on all hashing threads at once, giving each chunk back
// when done.
class HashThreads {
public:
    template <class Hash>
    HashThreads(Pipe& in, Ring& ring, Hash hash) {
        for (unsigned i = 0; i < hashThreads(); i++)
            threads_.emplace_back([&in, &ring, hash] {
                Platform::Sha256 sha;
                while (Chunk* chunk = in.pop()) {
                    sha.add(chunk->data, chunk->len);
                    hash(*chunk, sha.finish());
                    ring.release(chunk);
                }
            });
    }

    void join() {
        for (std::thread& t : threads_) t.join();
        threads_.clear();
    }

private:
    std::vector<std::thread> threads_;
};

size_t alignmentFor(const Target& target) {
    return target.blockSize() > 4096 ? target.blockSize() : 4096;
}

std::string megabytes(uint64_t bytes) {
    return std::to_string(bytes / 1000000) + " MB";
}

} // namespace

unsigned hashThreads() {
    static const unsigned count =
        std::clamp(std::thread::hardware_concurrency() / 2, 1u, maxHashThreads);
    return count;
}

bool writeImage(Inflater& image, Target& target, Stop& stop, const OnWritten& onWritten,
                WriteResult& result) {
    Ring ring(stop, alignmentFor(target));
    Pipe toHash(stop), toWrite(stop);
    result.pieces.clear();
    std::mutex piecesMutex;

    std::thread inflate([&] {
        uint64_t offset = 0;
        while (Chunk* chunk = ring.free.pop()) {
            const ptrdiff_t n = image.fill(chunk->data, chunkSize);
            if (n < 0) {
                stop.fail("The image is damaged: " + image.error() + ".");
                break;
            }
            if (n == 0) {
                ring.free.push(chunk);
                break;
            }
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
    HashThreads hash(toHash, ring, [&](const Chunk& chunk, const Platform::Sha256Digest& d) {
        const size_t index = chunk.offset / chunkSize;
        std::lock_guard lock(piecesMutex);
        if (result.pieces.size() <= index) result.pieces.resize(index + 1);
        result.pieces[index] = d;
    });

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
    return !stop.stopped();
}

bool readBack(Target& target, const WriteResult& written, Stop& stop, const OnChecked& onChecked) {
    const uint64_t length = written.written;
    if (written.pieces.size() != (length + chunkSize - 1) / chunkSize) {
        stop.fail("The writer lost track of what it wrote.");
        return false;
    }
    Ring ring(stop, alignmentFor(target));
    Pipe toHash(stop);
    Finished checked;
    HashThreads hash(toHash, ring, [&](const Chunk& chunk, const Platform::Sha256Digest& d) {
        const size_t index = chunk.offset / chunkSize;
        if (d != written.pieces[index])
            stop.fail("Verification failed at " + megabytes(chunk.offset) +
                      ": the drive did not keep what was written. It may be damaged or smaller "
                      "than it claims.");
        else
            checked.mark(index);
    });
    const auto checkedBytes = [&] {
        return std::min(length, uint64_t(checked.front()) * chunkSize);
    };

    uint64_t reported = 0;
    for (uint64_t offset = 0; offset < length;) {
        Chunk* chunk = ring.free.pop();
        if (!chunk) break;
        chunk->len = length - offset < chunkSize ? static_cast<size_t>(length - offset) : chunkSize;
        chunk->offset = offset;
        if (int err = target.read(chunk->data, chunk->len, offset)) {
            stop.fail(readFailure(err, offset));
            break;
        }
        chunk->holders = 1;
        toHash.push(chunk);
        offset += chunk->len;
        if (const uint64_t now = checkedBytes(); now > reported) onChecked(reported = now);
    }
    toHash.close();
    hash.join();
    stop.clearWaiters();
    if (stop.stopped()) return false;
    if (reported < length || length == 0) onChecked(checkedBytes());
    return true;
}
