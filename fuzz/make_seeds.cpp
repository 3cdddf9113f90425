// make_seeds OUT: writes a small seed corpus for each fuzz target into OUT/<target>/, made by the
// core's own encoders so the fuzzers start from inputs the format accepts. A target missing from
// the table below simply starts from an empty corpus.
#include "fuzz_common.h"
#include "history_inputs.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

// Files are named seed-0, seed-1 and so on in the order of add. A rerun overwrites the same names,
// but files with higher numbers from a longer earlier run stay in the folder.
class Corpus {
public:
    explicit Corpus(fs::path dir)
        : dir_(std::move(dir)) {
        fs::create_directories(dir_);
    }
    void add(const Bytes& seed) {
        std::ofstream out(dir_ / ("seed-" + std::to_string(count_++)), std::ios::binary);
        out.write(reinterpret_cast<const char*>(seed.data()),
                  static_cast<std::streamsize>(seed.size()));
        // A stream that could not be opened is still in a failed state here, so this covers a
        // failed open as well as a failed write.
        if (!out) throw std::runtime_error("cannot write " + dir_.string());
    }
    int count() const { return count_; }

private:
    fs::path dir_;
    int count_ = 0;
};

// A state as a writer leaves it after a few weeks, with one day out of order.
std::unique_ptr<pv_stats_state> lived_in_state() {
    auto s = std::make_unique<pv_stats_state>();
    statsdb_reset(s.get());
    s->sessions = 31;
    s->write_secs = 52000;
    s->longest_secs = 4100;
    s->words = 38211;
    s->chars = 210000;
    s->sentences = 2400;
    s->newlines = 800;
    s->saves = 95;
    s->created = 4;
    for (int i = 0; i < 32; i++) s->chain[i] = static_cast<uint8_t>(i * 7);
    // Runs from 16120 up to 16145 and steps by two after a multiple of five, so 16121, 16126,
    // 16131 and so on are left out and the history has gaps.
    for (uint32_t day = 16120; day < 16146; day += (day % 5 == 0) ? 2 : 1)
        statsdb_note_day(s.get(), day, day % 900, day % 3600);
    statsdb_note_day(s.get(), 16000, 10, 20);
    return s;
}

// Callers tell copies of one state apart by seq: 7 and 8 below give an older and a newer record.
Bytes record(const pv_stats_state& state, uint32_t seq) {
    const pv_drive_key key = fuzz_key();
    Bytes r(STATSDB_RECORD_SIZE);
    statsdb_encode(&state, key.enc_key, key.mac_key, key.drive_id, seq, r.data(), nullptr);
    return r;
}

void seeds_statsdb(Corpus& c) {
    using namespace statsdb_input;
    auto state = lived_in_state();
    Bytes older = record(*state, 7), newer = record(*state, 8);
    Bytes damaged = newer;
    // Flips a single bit, so the damaged copy still has the length and sequence number of the good
    // one it is paired with.
    damaged[500] ^= 0x20;
    c.add(raw(older, newer));
    c.add(raw(newer, damaged));
    // One byte short of a record, next to a whole one.
    c.add(raw(Bytes(older.begin(), older.end() - 1), older));
    c.add(raw(Bytes(), Bytes(40, 0)));

    c.add(crafted(0, 42, {}, *state));
    c.add(crafted(WITH_BACKUP, 9, {{600, 0x01}}, *state));
    c.add(crafted(RETAG, 3, {{8, 0x01}}, *state));                        // version 3
    c.add(crafted(RETAG | WITH_BACKUP, 5, {{28, 0x04}}, *state));         // an older main copy
    c.add(crafted(RETAG | WITH_BACKUP, 6, {{1000, 0x01}}, *state));       // a tie
    c.add(crafted(RETAG, 1, {{44 + 89, 0x13}, {44 + 93, 0x13}}, *state)); // wild ring fields
    auto full = std::make_unique<pv_stats_state>();
    statsdb_reset(full.get());
    // Notes days 3, 6, 9 and so on up to 3300: 1100 different days, no two of them adjacent.
    for (uint32_t day = 1; day <= 1100; day++) statsdb_note_day(full.get(), day * 3, day, day);
    c.add(crafted(0, 100, {}, *full));
}

// One packed image, then the same image a byte too long, a byte too short, and with byte 7 set to
// 2.
void seeds_drivekey(Corpus& c) {
    pv_drive_key key = fuzz_key();
    Bytes image(DRIVEKEY_FILE_SIZE);
    drivekey_pack(&key, image.data());
    c.add(image);
    Bytes longer = image;
    longer.push_back(0);
    c.add(longer);
    c.add(Bytes(image.begin(), image.end() - 1));
    Bytes other = image;
    other[7] = 0x02;
    c.add(other);
}

void seeds_hex16(Corpus& c) {
    for (uint64_t v : {uint64_t{0}, uint64_t{255}, uint64_t{0xfedcba9876543210}, UINT64_MAX}) {
        char text[17];
        u64_to_hex16(v, text);
        // The buffer has 17 bytes, but the seed takes just the 16 digits.
        c.add(Bytes(text, text + 16));
    }
    // Upper-case digits with two stray letters after the sixteenth, one digit too few, and a
    // letter outside the hex range in the middle.
    const std::string more[] = {"00000000000000FFzz", "000000000000000", "0000000g00000000"};
    for (const std::string& s : more) c.add(Bytes(s.begin(), s.end()));
}

struct Target {
    const char* name;
    void (*make)(Corpus&);
};

// The history seeders are templates, so their header need not know Corpus; naming them here
// instantiates them for it.
const Target TARGETS[] = {
    {"fuzz_statsdb", seeds_statsdb},
    {"fuzz_drivekey", seeds_drivekey},
    {"fuzz_hex16", seeds_hex16},
    {"fuzz_history_log", history_input::seeds_history_log<Corpus>},
    {"fuzz_diff", history_input::seeds_diff<Corpus>},
    {"fuzz_version_compare", history_input::seeds_version_compare<Corpus>},
    {"fuzz_update_message", history_input::seeds_update_message<Corpus>},
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds OUT\n");
        return 2;
    }
    try {
        for (const Target& t : TARGETS) {
            // A new Corpus for each target makes the numbering start again at seed-0.
            Corpus corpus(fs::path(argv[1]) / t.name);
            t.make(corpus);
            std::printf("%s: %d seeds\n", t.name, corpus.count());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_seeds: %s\n", e.what());
        return 1;
    }
    return 0;
}
