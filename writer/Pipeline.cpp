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
#include <thread>
#include <vector>

namespace {

// Large enough that each direct write keeps a USB drive busy, small enough that several fit.
constexpr size_t chunkSize = 4 << 20;
static_assert(chunkSize % pieceSize == 0);
constexpr size_t piecesPerChunk = chunkSize / pieceSize;
constexpr int chunkCount = 8; // 32 MiB: the inflater's and the drive's, and some for hashing
constexpr unsigned maxHashThreads = 12;

struct Chunk {
    uint8_t* data = nullptr;
    size_t len = 0;
    uint64_t offset = 0;
    std::atomic<int> holders{0}; // stages and pieces still using it; the last one gives it back
};

// One piece of a chunk for a hashing thread.
struct Piece {
    Chunk* chunk = nullptr;
    size_t at = 0; // offset in the chunk
    size_t len = 0;
    uint64_t offset() const { return chunk->offset + at; }
    size_t index() const { return size_t(offset() / pieceSize); }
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

// The chunk's pieces, for as many threads; each piece holds the chunk until it is hashed.
void pushPieces(Pipe<Piece>& pieces, Chunk* chunk, int otherHolders) {
    const size_t count = (chunk->len + pieceSize - 1) / pieceSize;
    chunk->holders = otherHolders + int(count);
    for (size_t at = 0; at < chunk->len; at += pieceSize)
        pieces.push({chunk, at, std::min(pieceSize, chunk->len - at)});
}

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

// Runs `hashed` with the digest of every piece that arrives, on all hashing threads at once,
// giving each piece's hold on its chunk back when done.
class HashThreads {
public:
    template <class Hashed>
    HashThreads(Pipe<Piece>& in, Ring& ring, Hashed hashed) {
        for (unsigned i = 0; i < hashThreads(); i++)
            threads_.emplace_back([&in, &ring, hashed] {
                Platform::Sha256 sha;
                for (Piece piece; in.pop(piece);) {
                    sha.add(piece.chunk->data + piece.at, piece.len);
                    hashed(piece, sha.finish());
                    ring.release(piece.chunk);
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

std::string megabytes(uint64_t bytes) {
    return std::to_string(bytes / 1000000) + " MB";
}

} // namespace

unsigned hashThreads() {
    // Leaves a processor to the inflater or the reader, and one to the drive's writes.
    static const unsigned count =
        std::clamp(std::thread::hardware_concurrency(), 3u, maxHashThreads + 2) - 2;
    return count;
}

bool writeImage(Inflater& image, Target& target, Stop& stop, const OnWritten& onWritten,
                WriteResult& result) {
    Ring ring(stop, alignmentFor(target));
    Pipe<Piece> toHash(stop);
    Pipe<Chunk*> toWrite(stop);
    result.pieces.clear();
    std::mutex piecesMutex;

    std::thread inflate([&] {
        uint64_t offset = 0;
        while (Chunk* chunk = ring.take()) {
            const ptrdiff_t n = image.fill(chunk->data, chunkSize);
            if (n < 0) {
                stop.fail("The image is damaged: " + image.error() + ".");
                break;
            }
            if (n == 0) break;
            chunk->len = static_cast<size_t>(n);
            chunk->offset = offset;
            offset += chunk->len;
            pushPieces(toHash, chunk, 1);
            toWrite.push(chunk);
            if (static_cast<size_t>(n) < chunkSize) break;
        }
        toHash.close();
        toWrite.close();
    });
    HashThreads hash(toHash, ring, [&](const Piece& piece, const Platform::Sha256Digest& d) {
        std::lock_guard lock(piecesMutex);
        if (result.pieces.size() <= piece.index()) result.pieces.resize(piece.index() + 1);
        result.pieces[piece.index()] = d;
    });

    for (Chunk* chunk; toWrite.pop(chunk);) {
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
    if (written.pieces.size() != (length + pieceSize - 1) / pieceSize) {
        stop.fail("The writer lost track of what it wrote.");
        return false;
    }
    Ring ring(stop, alignmentFor(target));
    Pipe<Piece> toHash(stop);
    Finished checked;
    HashThreads hash(toHash, ring, [&](const Piece& piece, const Platform::Sha256Digest& d) {
        if (d == written.pieces[piece.index()])
            checked.mark(piece.index());
        else
            stop.fail("Verification failed at " + megabytes(piece.offset()) +
                      ": the drive did not keep what was written. It may be damaged or smaller "
                      "than it claims.");
    });
    const auto checkedBytes = [&] {
        return std::min(length, checked.front() * uint64_t(pieceSize));
    };

    uint64_t reported = 0;
    for (uint64_t offset = 0; offset < length;) {
        Chunk* chunk = ring.take();
        if (!chunk) break;
        chunk->len = length - offset < chunkSize ? static_cast<size_t>(length - offset) : chunkSize;
        chunk->offset = offset;
        if (int err = target.read(chunk->data, chunk->len, offset)) {
            stop.fail(readFailure(err, offset));
            break;
        }
        pushPieces(toHash, chunk, 0);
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
