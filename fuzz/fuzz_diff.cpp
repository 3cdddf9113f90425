// pv_diff on two fuzzed texts: every line of both texts stands in exactly one row, in order,
// equal rows pair equal lines (a CR before the line end aside), and on small inputs the number
// of equal rows is the longest common subsequence found by a plain table here.
#include "history_inputs.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::vector<std::string> lines_of(const char* text, size_t len) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i <= len; i++) {
        if (i < len && text[i] != '\n') continue;
        size_t n = i - start;
        if (n > 0 && text[i - 1] == '\r') n--;
        lines.emplace_back(text + start, n);
        start = i + 1;
    }
    return lines;
}

size_t lcs(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::vector<size_t> prev(b.size() + 1, 0), cur(b.size() + 1, 0);
    for (size_t i = 1; i <= a.size(); i++) {
        for (size_t j = 1; j <= b.size(); j++)
            cur[j] = a[i - 1] == b[j - 1] ? prev[j - 1] + 1 : std::max(prev[j], cur[j - 1]);
        std::swap(prev, cur);
    }
    return prev[b.size()];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace history_input;
    if (size < DIFF_HEADER) return 0;
    const size_t body = size - DIFF_HEADER;
    const size_t split = std::min<size_t>(le16(data), body);
    // The history screen asks for at most this many rows; more only costs time to fill.
    const int32_t maxrows = std::min<int32_t>(le16(data + 2), 8192);
    const char* a = reinterpret_cast<const char*>(data + DIFF_HEADER);
    const char* b = a + split;
    std::vector<pv_diff_row> rows(std::max<int32_t>(maxrows, 1), pv_diff_row{9, 9, 9});
    int32_t n = pv_diff(a, int32_t(split), b, int32_t(body - split), rows.data(), maxrows);
    if (maxrows < 1) {
        FUZZ_CHECK(n == PV_E_BAD_ARGUMENT);
        return 0;
    }
    const std::vector<std::string> la = lines_of(a, split), lb = lines_of(b, body - split);
    if (n < 0) {
        FUZZ_CHECK(n == PV_E_IO);
        FUZZ_CHECK(rows[0].op == 9);
        return 0;
    }
    FUZZ_CHECK(n >= int32_t(std::max(la.size(), lb.size())) && n <= maxrows);
    int32_t next_a = 0, next_b = 0;
    size_t equal = 0;
    for (int32_t i = 0; i < n; i++) {
        const pv_diff_row& r = rows[size_t(i)];
        FUZZ_CHECK(r.op >= 0 && r.op <= 3);
        FUZZ_CHECK(r.a_line == (r.op == 3 ? -1 : next_a));
        FUZZ_CHECK(r.b_line == (r.op == 2 ? -1 : next_b));
        if (r.op != 3) next_a++;
        if (r.op != 2) next_b++;
        if (r.op == 0) {
            FUZZ_CHECK(la[size_t(r.a_line)] == lb[size_t(r.b_line)]);
            equal++;
        }
    }
    FUZZ_CHECK(size_t(next_a) == la.size() && size_t(next_b) == lb.size());
    if (la.size() * lb.size() <= 40000) FUZZ_CHECK(equal == lcs(la, lb));
    return 0;
}
