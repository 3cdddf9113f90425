#include "Pipeline.h"

#include "Inflater.h"
#include "Target.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Large enough that each direct write keeps a USB drive busy, small enough that several fit.
constexpr size_t chunkSize = 4 << 20;
static_assert(chunkSize % pieceSize == 0);
constexpr size_t piecesPerChunk = chunkSize / pieceSize;
constexpr int chunkCount = 8; // 32 MiB: the inflater's and the drive's, and the rest hashing
constexpr unsigned maxHashThreads = chunkCount - 2;

struct Chunk {
    uint8_t* data = nullptr;
    size_t len = 0;
    uint64_t offset = 0;
    std::atomic<int> holders{0}; // stages still using it; the last one gives it back
};

// A queue between two stages. pop() waits, and gives nothing once the queue is closed and empty
// or the whole run has stopped.
template <class Item>
class Pipe {
public:
    explicit Pipe(Stop& stop)
        : stop_(stop) {
        stop_.onStop([this] { wake(); });
    }

    void push(const Item& item) {
        {
            std::lock_guard lock(mutex_);
            items_.push_back(item);
        }
        ready_.notify_one();
    }

    bool pop(Item& item) {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return stop_.stopped() || closed_ || !items_.empty(); });
        if (stop_.stopped() || items_.empty()) return false;
        item = items_.front();
        items_.pop_front();
        return true;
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
    std::deque<Item> items_;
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

    Chunk* take() {
        Chunk* chunk = nullptr;
        return free.pop(chunk) ? chunk : nullptr;
    }

    void release(Chunk* chunk) {
        if (chunk->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) free.push(chunk);
    }

    Pipe<Chunk*> free;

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

// The digests of a chunk's pieces, from its first.
struct Digests {
    Platform::Sha256Digest of[piecesPerChunk];
    size_t count = 0;
    size_t first = 0; // the index of the first piece in the image
};

Digests digestsOf(const Chunk& chunk) {
    Digests d;
    d.first = size_t(chunk.offset / pieceSize);
    const size_t whole = chunk.len / pieceSize;
    const uint8_t* pieces[piecesPerChunk];
    for (size_t i = 0; i < whole; i++) pieces[i] = chunk.data + i * pieceSize;
    // A whole chunk's pieces side by side where the processor can, a short last one alone.
    Platform::sha256Each(pieces, whole, pieceSize, d.of);
    d.count = whole;
    if (chunk.len > whole * pieceSize)
        d.of[d.count++] =
            Platform::Sha256::of(chunk.data + whole * pieceSize, chunk.len % pieceSize);
    return d;
}

// Runs `hashed` with the digests of every chunk that arrives, on all hashing threads at once,
// giving the chunk back when done.
class HashThreads {
public:
    template <class Hashed>
    HashThreads(Pipe<Chunk*>& in, Ring& ring, Hashed hashed) {
        for (unsigned i = 0; i < hashThreads(); i++)
            threads_.emplace_back([&in, &ring, hashed] {
                for (Chunk* chunk; in.pop(chunk);) {
                    hashed(digestsOf(*chunk));
                    ring.release(chunk);
                }
            });
    }
    ~HashThreads() { join(); }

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

} // namespace

unsigned hashThreads() {
    // Leaves a processor to the inflater or the reader, and one to the drive's writes.
    static const unsigned count =
        std::clamp(std::thread::hardware_concurrency(), 3u, maxHashThreads + 2) - 2;
    return count;
}

void preparePipeline() {
    hashThreads();
    const uint8_t byte = 0;
    const uint8_t* messages[piecesPerChunk];
    std::fill(std::begin(messages), std::end(messages), &byte);
    Platform::Sha256Digest digests[piecesPerChunk];
    Platform::sha256Each(messages, piecesPerChunk, 1, digests);
    Platform::Sha256::of(&byte, 1);
}

bool writeImage(Inflater& image, Target& target, Stop& stop, const OnWritten& onWritten,
                WriteResult& result) {
    Ring ring(stop, alignmentFor(target));
    Pipe<Chunk*> toHash(stop), toWrite(stop);
    result.pieces.clear();
    std::mutex piecesMutex;

    std::thread inflate([&] {
        uint64_t offset = 0;
        while (Chunk* chunk = ring.take()) {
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
    HashThreads hash(toHash, ring, [&](const Digests& d) {
        std::lock_guard lock(piecesMutex);
        if (result.pieces.size() < d.first + d.count) result.pieces.resize(d.first + d.count);
        std::copy(d.of, d.of + d.count, result.pieces.begin() + ptrdiff_t(d.first));
    });

    for (Chunk* chunk; toWrite.pop(chunk);) {
        if (chunk->offset + chunk->len > target.size()) {
            stop.fail("The image is larger than the drive (" + megabytes(target.size()) + ").");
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
    if (written.pieces.size() != (length + pieceSize - 1) / pieceSize) {
        stop.fail("The writer lost track of what it wrote.");
        return false;
    }
    Ring ring(stop, alignmentFor(target));
    Pipe<Chunk*> toHash(stop);
    Finished checked;
    HashThreads hash(toHash, ring, [&](const Digests& d) {
        for (size_t i = 0; i < d.count; i++) {
            if (d.of[i] != written.pieces[d.first + i]) {
                stop.fail("Verification failed at " +
                          megabytes((d.first + i) * uint64_t(pieceSize)) +
                          ": the drive did not keep what was written. It may be damaged or "
                          "smaller than it claims.");
                return;
            }
            checked.mark(d.first + i);
        }
    });
    const auto checkedBytes = [&] {
        return std::min(length, checked.front() * uint64_t(pieceSize));
    };

    // Two readers keep two reads in flight, each taking the next chunk not yet taken; false
    // at the end or once stopped.
    std::atomic<uint64_t> next{0};
    const auto readNext = [&] {
        Chunk* chunk = ring.take();
        if (!chunk) return false;
        const uint64_t offset = next.fetch_add(chunkSize);
        if (offset >= length) {
            ring.free.push(chunk);
            return false;
        }
        chunk->len = length - offset < chunkSize ? static_cast<size_t>(length - offset) : chunkSize;
        chunk->offset = offset;
        if (int err = target.read(chunk->data, chunk->len, offset)) {
            stop.fail(readFailure(err, offset));
            return false;
        }
        chunk->holders = 1;
        toHash.push(chunk);
        return true;
    };
    std::thread second;
    try {
        second = std::thread([&] {
            while (readNext()) {}
        });
    } catch (const std::system_error&) {
        // No second thread to be had: this one reads everything.
    }
    uint64_t reported = 0;
    while (readNext())
        if (const uint64_t now = checkedBytes(); now > reported) onChecked(reported = now);
    if (second.joinable()) second.join();
    toHash.close();
    hash.join();
    stop.clearWaiters();
    if (stop.stopped()) return false;
    if (reported < length || length == 0) onChecked(checkedBytes());
    return true;
}
