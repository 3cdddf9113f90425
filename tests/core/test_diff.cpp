// The line diff: row sequences, line ends, the limits of the 4 MiB work area, and a property
// check against an independent longest-common-subsequence count.
#include "internal.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::vector<int>>;

// Checks pv_diff and the functions beneath it through their rows. A row is {op, a line, b line}
// with lines counted from 0: op 0 is equal, 1 changed, 2 deleted, 3 added, and -1 stands for the
// side that has no line. This helper turns the rows into vectors that compare with ==. A negative
// return copies nothing and comes back as an empty list, which no real result is, as even an empty
// text counts as one line.
Rows diff(const std::string& a, const std::string& b, int32_t maxrows = 64) {
    std::vector<pv_diff_row> rows(static_cast<size_t>(maxrows));
    int32_t n =
        pv_diff(a.data(), int32_t(a.size()), b.data(), int32_t(b.size()), rows.data(), maxrows);
    Rows out;
    for (int32_t i = 0; i < n; i++) out.push_back({rows[i].op, rows[i].a_line, rows[i].b_line});
    return out;
}

// No newline follows the last line, since it would count as one more line.
std::string numbered_lines(int n, const char* prefix = "line ") {
    std::string text;
    for (int i = 0; i < n; i++) text += prefix + std::to_string(i) + (i + 1 < n ? "\n" : "");
    return text;
}

TEST(Diff, RowSequences) {
    // Deletes and adds that meet are paired from the front into changed rows: d1 with n gives {1,
    // 1, 1}, and the surplus d2 stays {2, 2, -1}. In the tie case an equal row stands between
    // them, so they stay apart.
    struct Case {
        const char* name;
        std::string a, b;
        Rows rows;
    } cases[] = {
        {"two empty texts", "", "", {{0, 0, 0}}},
        {"one changed line", "a\nb\nc", "a\nx\nc", {{0, 0, 0}, {1, 1, 1}, {0, 2, 2}}},
        {"a line deleted at the end", "a\nb", "a", {{0, 0, 0}, {2, 1, -1}}},
        {"a line added at the end", "a", "a\nb", {{0, 0, 0}, {3, -1, 1}}},
        {"a tie deletes first", "x\ny", "y\nx", {{2, 0, -1}, {0, 1, 0}, {3, -1, 1}}},
        {"CR LF equals LF", "a\r\nb", "a\nb", {{0, 0, 0}, {0, 1, 1}}},
        {"CR before the end of the text", "a\r", "a", {{0, 0, 0}}},
        {"a CR inside a line counts", "a\rb", "ab", {{1, 0, 0}}},
        {"a final newline makes an empty line", "a\n", "a", {{0, 0, 0}, {2, 1, -1}}},
        {"two deletes and one add pair once",
         "s\nd1\nd2\ne",
         "s\nn\ne",
         {{0, 0, 0}, {1, 1, 1}, {2, 2, -1}, {0, 3, 2}}},
        {"surplus adds stay adds",
         "s\ne",
         "s\nn1\nn2\ne",
         {{0, 0, 0}, {3, -1, 1}, {3, -1, 2}, {0, 1, 3}}},
        {"everything replaced", "a\nb", "x\ny\nz", {{1, 0, 0}, {1, 1, 1}, {3, -1, 2}}},
        {"same length, different bytes", "abc", "abd", {{1, 0, 0}}},
    };
    for (const Case& c : cases) EXPECT_EQ(diff(c.a, c.b), c.rows) << c.name;
}

TEST(Diff, TextsAreReadOnlyUpToTheirLengths) {
    const char a[] = {'a', '\n', 'b'}; // not NUL-terminated
    const char b[] = {'a', '\n', 'x'};
    pv_diff_row rows[4];
    ASSERT_EQ(pv_diff(a, 3, b, 2, rows, 4), 2); // b is "a\n": a, then an empty line
    EXPECT_EQ(rows[1].op, 1);
}

TEST(Diff, WorkAreaLimits) {
    std::string a1019 = numbered_lines(1019), b1019 = numbered_lines(1019, "other ");
    std::string a1020 = numbered_lines(1020), b1020 = numbered_lines(1020, "other ");
    // 7 is no op, so an untouched row can be told from a written one.
    std::vector<pv_diff_row> rows(200000, pv_diff_row{7, 7, 7});
    EXPECT_EQ(pv_diff(a1019.data(), int32_t(a1019.size()), b1019.data(), int32_t(b1019.size()),
                      rows.data(), 8192),
              1019);
    std::fill(rows.begin(), rows.end(), pv_diff_row{7, 7, 7});
    EXPECT_EQ(pv_diff(a1020.data(), int32_t(a1020.size()), b1020.data(), int32_t(b1020.size()),
                      rows.data(), 8192),
              PV_E_IO);
    EXPECT_EQ(rows[0].op, 7) << "rows untouched on failure";

    // A one-line text against the longest text the work area takes, and one line more.
    std::string tall(174760, '\n'), taller(174761, '\n');
    // 174760 newlines make 174761 empty lines; one pairs with x as changed and 174760 are added.
    EXPECT_EQ(pv_diff("x", 1, tall.data(), int32_t(tall.size()), rows.data(), 200000), 174761);
    EXPECT_EQ(pv_diff("x", 1, taller.data(), int32_t(taller.size()), rows.data(), 200000), PV_E_IO);

    // The sizes agree with 4 * (n + 1) * (m + 1) + 16 * (n + m), plus 8 bytes for alignment. For
    // 1019 lines that is 4161600 + 32608 = 4194208, within 4 MiB (4194304); for 1020 it is
    // 4202404, beyond it.
    EXPECT_EQ(diff_scratch_needed(1019, 1019) - 8, 4194208u);
    EXPECT_EQ(diff_scratch_needed(1020, 1020) - 8, 4202404u);
}

TEST(Diff, MaxRows) {
    std::string a = "a\nb\nc\nd", b = "a\nx\nc\ny\nz"; // 5 rows
    pv_diff_row rows[5];
    for (auto& r : rows) r = {7, 7, 7};
    // The rows needed are equal, changed, equal, changed and added. With room for 4 the call fails
    // and, unlike diff_lines, leaves the caller's rows alone.
    EXPECT_EQ(pv_diff(a.data(), int32_t(a.size()), b.data(), int32_t(b.size()), rows, 4), PV_E_IO);
    EXPECT_EQ(rows[0].op, 7);
    EXPECT_EQ(pv_diff(a.data(), int32_t(a.size()), b.data(), int32_t(b.size()), rows, 5), 5);
    EXPECT_EQ(rows[4].op, 3);
}

TEST(Diff, BadArguments) {
    pv_diff_row rows[2];
    // A null text is refused even at length 0; an empty text needs a real address.
    EXPECT_EQ(pv_diff(nullptr, 0, "", 0, rows, 2), PV_E_BAD_ARGUMENT);
    EXPECT_EQ(pv_diff("", 0, nullptr, 0, rows, 2), PV_E_BAD_ARGUMENT);
    EXPECT_EQ(pv_diff("", 0, "", 0, nullptr, 2), PV_E_BAD_ARGUMENT);
    EXPECT_EQ(pv_diff("", 0, "", 0, rows, 0), PV_E_BAD_ARGUMENT);
    EXPECT_EQ(pv_diff("", -1, "", 0, rows, 2), PV_E_BAD_ARGUMENT);
}

TEST(DiffLines, CountsSizesAndTheCallersWorkArea) {
    EXPECT_EQ(diff_count_lines("a\nb\nc", 5), 3);
    EXPECT_EQ(diff_count_lines("\n\n", 2), 3);
    EXPECT_EQ(diff_count_lines("abc", 0), 1);
    EXPECT_EQ(diff_count_lines(nullptr, -4), 1);
    EXPECT_EQ(diff_scratch_needed(1, 1), 56u);
    EXPECT_EQ(diff_scratch_needed(0, 0), 12u);
    // (2^31)^2 * 4 is already 2^64, so the size stops at the maximum. Wrapped to a small number,
    // it would make a huge diff seem to fit.
    EXPECT_EQ(diff_scratch_needed(INT32_MAX, INT32_MAX), UINT64_MAX);

    // An unaligned area is used from its first 8-byte boundary; one byte short fails.
    const std::string a = "a\nb", b = "a\nc";
    const size_t need = size_t(diff_scratch_needed(2, 2));
    std::vector<uint64_t> storage(need / 8 + 2);
    uint8_t* odd = reinterpret_cast<uint8_t*>(storage.data()) + 1; // 7 bytes to the boundary
    pv_diff_row rows[3];
    // need is 108: 100 bytes of work and 8 for alignment. With 7 bytes skipped, 107 are just
    // enough and 106 leave 99. An area of 3 bytes ends before the boundary, so the skip must be
    // checked before it is subtracted.
    EXPECT_EQ(diff_lines(a.data(), 3, b.data(), 3, rows, 3, odd, need - 8 + 7), 2);
    EXPECT_EQ(diff_lines(a.data(), 3, b.data(), 3, rows, 3, odd, need - 8 + 6), -1);
    EXPECT_EQ(diff_lines(a.data(), 3, b.data(), 3, rows, 3, odd, 3), -1);
    // Out of rows: the rows written so far stay.
    for (auto& r : rows) r = {7, 7, 7};
    EXPECT_EQ(diff_lines(a.data(), 3, b.data(), 3, rows, 1, odd, need), -1);
    EXPECT_EQ(rows[0].op, 0);
    EXPECT_EQ(rows[1].op, 7);
}

// Independent of the core: the textbook LCS length over whole strings.
size_t lcs_length(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    // t[i][j] is the LCS length of the first i and first j lines; row and column 0 stay 0 for an
    // empty prefix.
    std::vector<std::vector<size_t>> t(a.size() + 1, std::vector<size_t>(b.size() + 1, 0));
    for (size_t i = 1; i <= a.size(); i++)
        for (size_t j = 1; j <= b.size(); j++)
            t[i][j] =
                a[i - 1] == b[j - 1] ? t[i - 1][j - 1] + 1 : std::max(t[i - 1][j], t[i][j - 1]);
    return t[a.size()][b.size()];
}

TEST(DiffProperty, RowsCoverBothTextsAndMatchTheLcs) {
    std::mt19937 rng(20240501);
    const char* words[] = {"alpha", "beta", "gamma", "", "delta"};
    for (int round = 0; round < 400; round++) {
        std::vector<std::string> la, lb;
        auto make = [&](std::vector<std::string>& lines) {
            // 1 to 25 lines a side give at most 50 rows, within the 100 allowed below.
            size_t n = rng() % 25 + 1;
            for (size_t i = 0; i < n; i++) lines.push_back(words[rng() % 5]);
        };
        make(la), make(lb);
        auto join = [&](const std::vector<std::string>& lines) {
            std::string text;
            // About one line end in four is CR LF, so equal words often meet with different ends
            // and must still match.
            for (size_t i = 0; i < lines.size(); i++)
                text += lines[i] + (i + 1 < lines.size() ? (rng() % 4 ? "\n" : "\r\n") : "");
            return text;
        };
        std::string a = join(la), b = join(lb);
        Rows rows = diff(a, b, 100);
        ASSERT_FALSE(rows.empty());
        // Ops 0, 1 and 2 use up a line of a; 0, 1 and 3 one of b. The counters thus show that each
        // line appears once and in order.
        int next_a = 0, next_b = 0;
        size_t equal = 0;
        for (const auto& r : rows) {
            if (r[0] == 0 || r[0] == 1 || r[0] == 2)
                EXPECT_EQ(r[1], next_a++);
            else
                EXPECT_EQ(r[1], -1);
            if (r[0] == 0 || r[0] == 1 || r[0] == 3)
                EXPECT_EQ(r[2], next_b++);
            else
                EXPECT_EQ(r[2], -1);
            if (r[0] == 0) {
                EXPECT_EQ(la[size_t(r[1])], lb[size_t(r[2])]);
                equal++;
            }
        }
        ASSERT_EQ(next_a, int(la.size())) << a;
        ASSERT_EQ(next_b, int(lb.size())) << b;
        // Equal rows already form a common subsequence, so reaching the LCS length proves that
        // none longer exists.
        ASSERT_EQ(equal, lcs_length(la, lb)) << a << "\n--\n" << b;
    }
}

} // namespace
