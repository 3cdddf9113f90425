// One row of a line comparison between a first text (A) and a second (B).
#pragma once

#include <cstdint>

enum class DiffOp : int32_t { equal = 0, change = 1, delete_ = 2, add = 3 };

struct DiffRow {
    DiffOp op = DiffOp::equal;
    int32_t aLine = -1; // 0-based line of A, -1 for an add
    int32_t bLine = -1; // 0-based line of B, -1 for a delete

    bool operator==(const DiffRow&) const = default;
};
