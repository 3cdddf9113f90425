// Line diff by longest common subsequence over a fixed work area: line records of both texts,
// then the (na + 1) x (nb + 1) table of suffix LCS lengths. Nothing is allocated in the inner
// work; pv_diff's only allocation is its temporary row array.
#include "internal.h"

#include <cstdlib>
#include <cstring>

namespace {

struct line_rec {
    uint32_t start;
    uint32_t len;
    uint64_t hash;
};
static_assert(sizeof(line_rec) == 16, "line records are 16 bytes");

constexpr size_t SCRATCH_SIZE = 4194304;
alignas(8) uint8_t scratch[SCRATCH_SIZE];

// Rows written by the walk, with the pending run of deletes and adds between equal lines.
struct row_writer {
    pv_diff_row* rows;
    int32_t max;
    int32_t count;
};

struct pending_run {
    uint32_t deletes, first_a;
    uint32_t adds, first_b;
};

void split_lines(const char* text, int32_t len, line_rec* out) {
    uint32_t n = len > 0 ? uint32_t(len) : 0;
    uint32_t start = 0;
    for (uint32_t pos = 0; pos <= n; pos++) {
        if (pos < n && text[pos] != '\n') continue;
        uint32_t line_len = pos - start;
        // A "\r\n" line end counts as "\n", so a document saved on another system still matches.
        if (line_len > 0 && text[pos - 1] == '\r') line_len--;
        *out++ = {start, line_len, fnv1a64(text + start, line_len)};
        start = pos + 1;
    }
}

// The hash decides the common unequal case in one compare; the bytes settle a hash collision.
bool lines_equal(const char* a, const line_rec& x, const char* b, const line_rec& y) {
    return x.hash == y.hash && x.len == y.len && memcmp(a + x.start, b + y.start, x.len) == 0;
}

bool put_row(row_writer* w, int32_t op, int32_t a_line, int32_t b_line) {
    if (w->count >= w->max) return false;
    w->rows[w->count++] = {op, a_line, b_line};
    return true;
}

// Pairs the run's deletes and adds one to one as changes; the surplus stays deletes or adds.
int32_t flush_run(row_writer* w, pending_run* run) {
    uint32_t paired = run->deletes < run->adds ? run->deletes : run->adds;
    bool ok = true;
    for (uint32_t k = 0; ok && k < paired; k++)
        ok = put_row(w, 1, int32_t(run->first_a + k), int32_t(run->first_b + k));
    for (uint32_t k = paired; ok && k < run->deletes; k++)
        ok = put_row(w, 2, int32_t(run->first_a + k), -1);
    for (uint32_t k = paired; ok && k < run->adds; k++)
        ok = put_row(w, 3, -1, int32_t(run->first_b + k));
    *run = {};
    return ok ? w->count : -1;
}

void fill_table(const char* a, const line_rec* la, uint32_t na, const char* b, const line_rec* lb,
                uint32_t nb, int32_t* t) {
    const size_t width = size_t(nb) + 1;
    for (uint32_t i = 0; i <= na; i++) t[i * width + nb] = 0;
    for (uint32_t j = 0; j <= nb; j++) t[na * width + j] = 0;
    for (uint32_t i = na; i-- > 0;) {
        int32_t* row = t + i * width;
        const int32_t* below = row + width;
        // The cell to the right stays in a register: reading it back from memory would put a
        // store-to-load round trip on the critical path of every cell.
        int32_t right = 0;
        for (uint32_t j = nb; j-- > 0;) {
            right = lines_equal(a, la[i], b, lb[j]) ? below[j + 1] + 1
                                                    : (below[j] > right ? below[j] : right);
            row[j] = right;
        }
    }
}

} // namespace

int32_t diff_count_lines(const char* text, int32_t len) {
    if (len < 1) return 1;
    const char* end = text + len;
    int32_t count = 1;
    for (const char* p = text; (p = static_cast<const char*>(memchr(p, '\n', size_t(end - p))));
         p++)
        count++;
    return count;
}

uint64_t diff_scratch_needed(int32_t na, int32_t nb) {
    uint64_t a = na > 0 ? uint64_t(na) : 0, b = nb > 0 ? uint64_t(nb) : 0;
    uint64_t records = (a + b) * 16, cells, table, total;
    if (__builtin_mul_overflow(a + 1, b + 1, &cells) || __builtin_mul_overflow(cells, 4, &table) ||
        __builtin_add_overflow(records, table, &total) || __builtin_add_overflow(total, 8, &total))
        return UINT64_MAX;
    return total;
}

int32_t diff_lines(const char* a, int32_t alen, const char* b, int32_t blen, pv_diff_row* rows,
                   int32_t maxrows, void* work, size_t worksize) {
    uint32_t na = uint32_t(diff_count_lines(a, alen)), nb = uint32_t(diff_count_lines(b, blen));
    size_t pad = (8 - reinterpret_cast<uintptr_t>(work) % 8) % 8;
    if (worksize < pad || worksize - pad < diff_scratch_needed(int32_t(na), int32_t(nb)) - 8)
        return -1;
    auto* la = reinterpret_cast<line_rec*>(static_cast<uint8_t*>(work) + pad);
    line_rec* lb = la + na;
    auto* t = reinterpret_cast<int32_t*>(lb + nb);
    split_lines(a, alen, la);
    split_lines(b, blen, lb);
    fill_table(a, la, na, b, lb, nb, t);

    const size_t width = size_t(nb) + 1;
    row_writer w{rows, maxrows, 0};
    pending_run run{};
    uint32_t i = 0, j = 0;
    while (i < na && j < nb) {
        if (lines_equal(a, la[i], b, lb[j])) {
            if (flush_run(&w, &run) < 0 || !put_row(&w, 0, int32_t(i), int32_t(j))) return -1;
            i++, j++;
        } else if (t[(i + 1) * width + j] < t[i * width + j + 1]) {
            if (run.adds++ == 0) run.first_b = j;
            j++;
        } else { // a tie deletes first
            if (run.deletes++ == 0) run.first_a = i;
            i++;
        }
    }
    if (i < na && run.deletes == 0) run.first_a = i;
    run.deletes += na - i;
    if (j < nb && run.adds == 0) run.first_b = j;
    run.adds += nb - j;
    return flush_run(&w, &run);
}

int32_t pv_diff(const char* a, int32_t alen, const char* b, int32_t blen, pv_diff_row* rows,
                int32_t maxrows) {
    if (a == nullptr || b == nullptr || rows == nullptr || maxrows < 1 || alen < 0 || blen < 0)
        return PV_E_BAD_ARGUMENT;
    // The caller's rows stay untouched unless the whole diff fits.
    auto* tmp = static_cast<pv_diff_row*>(malloc(size_t(maxrows) * sizeof(pv_diff_row)));
    if (tmp == nullptr) return PV_E_IO;
    int32_t n = diff_lines(a, alen, b, blen, tmp, maxrows, scratch, sizeof scratch);
    if (n >= 0) memcpy(rows, tmp, size_t(n) * sizeof(pv_diff_row));
    free(tmp);
    return n >= 0 ? n : PV_E_IO;
}
