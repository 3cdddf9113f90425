/*
 * Reads the start of several open descriptors at once through one io_uring, without liburing. The
 * constructor maps the rings and allocates one buffer per possible read; read() queues a request
 * for each descriptor, submits them and waits, while reap() copies the outcomes into the caller's
 * array. The index i ties it together: fds[i] is read into buffer i and reported in results[i]. If
 * setup fails, ring_ stays negative and read() reports -ENOSYS.
 */
#include "platform/DiskReads.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <linux/io_uring.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Platform {

namespace {

template <typename T>
T* at(char* base, unsigned offset) {
    return reinterpret_cast<T*>(base + offset);
}

} // namespace

DiskReads::DiskReads() {
    io_uring_params params{};
    ring_ = int(::syscall(__NR_io_uring_setup, unsigned(capacity), &params));
    if (ring_ < 0) return;
    sqSize_ = params.sq_off.array + params.sq_entries * sizeof(unsigned);
    cqSize_ = params.cq_off.cqes + params.cq_entries * sizeof(io_uring_cqe);
    const bool single = params.features & IORING_FEAT_SINGLE_MMAP;
    // With this feature one mapping holds both rings, so it must be as long as the larger; cq_
    // then equals sq_, which release() checks to avoid unmapping it twice.
    if (single) sqSize_ = cqSize_ = std::max(sqSize_, cqSize_);
    const auto map = [this](size_t size, off_t what) {
        void* p =
            ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, ring_, what);
        return p == MAP_FAILED ? nullptr : p;
    };
    sq_ = static_cast<char*>(map(sqSize_, IORING_OFF_SQ_RING));
    cq_ = single ? sq_ : static_cast<char*>(map(cqSize_, IORING_OFF_CQ_RING));
    sqesSize_ = params.sq_entries * sizeof(io_uring_sqe);
    sqes_ = map(sqesSize_, IORING_OFF_SQES);
    buffers_ = static_cast<char*>(std::aligned_alloc(4096, capacity * bufferSize));
    if (!sq_ || !cq_ || !sqes_ || !buffers_) {
        release();
        return;
    }
    sqTail_ = params.sq_off.tail;
    sqMask_ = *at<unsigned>(sq_, params.sq_off.ring_mask);
    sqArray_ = params.sq_off.array;
    cqHead_ = params.cq_off.head;
    cqTail_ = params.cq_off.tail;
    cqMask_ = *at<unsigned>(cq_, params.cq_off.ring_mask);
    cqes_ = params.cq_off.cqes;
}

DiskReads::~DiskReads() {
    release();
}

void DiskReads::release() {
    if (sqes_) ::munmap(sqes_, sqesSize_);
    if (cq_ && cq_ != sq_) ::munmap(cq_, cqSize_);
    if (sq_) ::munmap(sq_, sqSize_);
    if (ring_ >= 0) ::close(ring_);
    if (!broken_) std::free(buffers_);
    // Cleared so that the destructor finds nothing left to free after a failed constructor has
    // already called this.
    ring_ = -1;
    sq_ = cq_ = nullptr;
    sqes_ = nullptr;
    buffers_ = nullptr;
}

// Takes what has completed; false when there was nothing.
bool DiskReads::reap(size_t& done, ssize_t* results) {
    unsigned* head = at<unsigned>(cq_, cqHead_);
    // Acquire pairs with the kernel's store of the tail, so the entries before it are complete
    // when read below.
    const unsigned tail = __atomic_load_n(at<unsigned>(cq_, cqTail_), __ATOMIC_ACQUIRE);
    if (*head == tail) return false;
    for (unsigned h = *head; h != tail; h++, done++) {
        const io_uring_cqe& cqe = at<io_uring_cqe>(cq_, cqes_)[h & cqMask_];
        results[cqe.user_data] = cqe.res;
    }
    // Moving the head gives the slots back to the kernel, so it must follow the copying of the
    // results.
    __atomic_store_n(head, tail, __ATOMIC_RELEASE);
    return true;
}

// Each result is a byte count or a negative errno. Descriptors beyond capacity are not read and
// their results are left untouched.
void DiskReads::read(const int* fds, size_t count, ssize_t* results) {
    count = std::min(count, capacity);
    std::fill(results, results + count, -ENOSYS);
    if (ring_ < 0 || broken_ || count == 0) return;
    unsigned* sqTail = at<unsigned>(sq_, sqTail_);
    const unsigned base = *sqTail;
    for (size_t i = 0; i < count; i++) {
        // The tail counts on without wrapping and the mask turns it into a slot: with 8 slots
        // (mask 7), base 6 and i 3 give 9 & 7 = 1.
        const unsigned slot = (base + unsigned(i)) & sqMask_;
        io_uring_sqe& sqe = static_cast<io_uring_sqe*>(sqes_)[slot];
        std::memset(&sqe, 0, sizeof sqe);
        sqe.opcode = IORING_OP_READ;
        sqe.fd = fds[i];
        sqe.addr = reinterpret_cast<uintptr_t>(buffers_ + i * bufferSize);
        sqe.len = unsigned(bufferSize);
        sqe.off = 0;
        sqe.user_data = i;
        at<unsigned>(sq_, sqArray_)[slot] = slot;
    }
    // Release makes the filled entries visible before the new tail that announces them.
    __atomic_store_n(sqTail, base + unsigned(count), __ATOMIC_RELEASE);
    size_t submitted = 0, done = 0;
    while (done < count) {
        const long n = ::syscall(__NR_io_uring_enter, ring_, unsigned(count - submitted),
                                 unsigned(count - done), IORING_ENTER_GETEVENTS, nullptr, 0);
        // An interrupted call is simply repeated. After another error with 5 of 8 requests taken,
        // the tail returns to base + 5, or the next read would submit the other 3 with stale
        // descriptors; their results stay -ENOSYS.
        if (n < 0 && errno != EINTR) {
            // What was not taken is taken back; what is in flight is waited for.
            __atomic_store_n(sqTail, base + unsigned(submitted), __ATOMIC_RELEASE);
            while (done < submitted) {
                if (reap(done, results)) continue;
                if (::syscall(__NR_io_uring_enter, ring_, 0u, unsigned(submitted - done),
                              IORING_ENTER_GETEVENTS, nullptr, 0) < 0 &&
                    errno != EINTR) {
                    broken_ = true; // the buffers may yet be written: kept for ever
                    return;
                }
            }
            return;
        }
        if (n > 0) submitted += size_t(n);
        reap(done, results);
    }
}

} // namespace Platform
