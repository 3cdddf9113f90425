// Input layouts of the history, diff, version-order and update-message fuzz targets, and their
// seeds (make_seeds writes them); the targets and the seeds must agree on the layouts.
#pragma once

#include "fuzz_common.h"

#include <string>
#include <vector>

namespace history_input {

// fuzz_diff: [split: le16][maxrows: le16][a: split bytes, cut to what is there][b: the rest].
constexpr size_t DIFF_HEADER = 4;

inline Bytes diff(const std::string& a, const std::string& b, uint16_t maxrows) {
    Bytes in = {uint8_t(a.size()), uint8_t(a.size() >> 8), uint8_t(maxrows), uint8_t(maxrows >> 8)};
    in.insert(in.end(), a.begin(), a.end());
    in.insert(in.end(), b.begin(), b.end());
    return in;
}

// fuzz_update_message: [cap: le16][size: le64][platform NUL channel NUL version NUL sha256].
constexpr size_t MESSAGE_HEADER = 10;

inline Bytes message(uint16_t cap, int64_t size, const std::vector<std::string>& fields) {
    Bytes in = {uint8_t(cap), uint8_t(cap >> 8)};
    for (int i = 0; i < 8; i++) in.push_back(uint8_t(uint64_t(size) >> (8 * i)));
    for (size_t i = 0; i < fields.size(); i++) {
        if (i > 0) in.push_back(0);
        in.insert(in.end(), fields[i].begin(), fields[i].end());
    }
    return in;
}

// fuzz_version_compare: up to three version texts separated by NUL bytes.
inline Bytes versions(const std::vector<std::string>& texts) {
    return message(0, 0, texts);
}

inline Bytes text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

template <typename Corpus>
void seeds_history_log(Corpus& c) {
    c.add(text("PVV1\tnovel.md\n\n"
               "1\t0\tmain\tt\tcbf29ce484222325\t12\t0001-2024-03-15 09.md\t2024-03-15 "
               "09:12:00\tfirst draft\n"
               "2\t1\tmain\ta\t0123456789abcdef\t40\tv2\t2024-03-16 10:00:00\n"
               "3\t2\t\tx\t0\t4294967297\tv3\tw\ttag\textra\tfields\n"));
    c.add(text("12abc\t-3\tb\tt\th\t1\tv1\tw\tmsg\r\nbase\t0\tm\tt\th\t1\tf\tw\n7\t0\tm\n"));
    c.add(text("9\t8\t" + std::string(40, 'b') + "\tt\th\t5\t" + std::string(70, 'f') + "\t" +
               std::string(30, 'w') + "\t" + std::string(70, 't')));
    // More entries than the reader first makes room for.
    std::string many;
    for (int i = 1; i <= 40; i++) many += std::to_string(i) + "\t0\tm\tt\th\t1\tv1\tw\n";
    c.add(text(many));
}

template <typename Corpus>
void seeds_diff(Corpus& c) {
    c.add(diff("", "", 8));
    c.add(diff("a\nb\nc", "a\nx\nc", 8));
    c.add(diff("x\ny", "y\nx", 3));
    c.add(diff("a\r\nb\n", "a\nb", 64));
    c.add(diff("s\nd1\nd2\ne", "s\nn\ne", 4));
    std::string many;
    for (int i = 0; i < 300; i++) many += "line " + std::to_string(i % 17) + "\n";
    c.add(diff(many, many.substr(100) + "tail\n", 1000));
}

template <typename Corpus>
void seeds_version_compare(Corpus& c) {
    c.add(versions({"1.10.0", "1.9.9", "1.2"}));
    c.add(versions({"1.2.3-beta", "1.2.3", "v1.2.3"}));
    c.add(versions({".5", "0.5", ""}));
    c.add(versions({"1.2a.5", "1.2.0", "99999999999999999999999.1"}));
}

template <typename Corpus>
void seeds_update_message(Corpus& c) {
    const std::string fp = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
    c.add(message(256, 1048576, {"macos", "stable", "1.4.0", fp}));
    c.add(message(14, 0, {"", "", "", ""}));
    c.add(message(256, INT64_MAX, {"macos", "beta", std::string(150, '9'), fp}));
    c.add(message(200, -1, {"macos", "a\nb", "2.0", fp}));
}

} // namespace history_input
