/*
 * Invents a writing history and stores it as two statistics records and a key file. The planned
 * days are the shared input: write_stats replays them through state_after, once in full and once
 * without the last day, and write_record encodes each result with the drive's key. Planning and
 * writing draw from the generator passed in, so the order and number of draws are part of what a
 * seed reproduces.
 */
#include "SampleStats.h"

#include <cstring>
#include <sys/stat.h>

namespace {

constexpr uint32_t lastDay = 16193; // 2024-05-01

// The state after the first n days: the day log and streaks from the core's own noting, the
// lifetime counters summed from the same days.
pv_stats_state state_after(const std::vector<WritingDay>& days, size_t n, const uint8_t chain[32]) {
    pv_stats_state s;
    statsdb_reset(&s);
    for (size_t i = 0; i < n; i++) {
        const WritingDay& d = days[i];
        statsdb_note_day(&s, d.day, d.words, d.secs);
        s.sessions += d.sessions;
        s.write_secs += d.secs;
        if (d.longest_secs > s.longest_secs) s.longest_secs = d.longest_secs;
        s.words += d.words;
        // Integer division rounds down for each day, not on the total: 1000 words in 2 sessions
        // add 5700 characters, 66 sentences, 26 newlines and 8 saves.
        s.chars += d.words * 57 / 10;
        s.sentences += d.words / 15;
        s.newlines += d.words / 40 + 1;
        s.saves += d.sessions * 3 + d.words / 500;
    }
    s.created = n > 0 ? 4 : 1; // the welcome document, then the three of the sample
    memcpy(s.chain, chain, 32);
    return s;
}

bool write_record(const std::string& path, const pv_stats_state& s, const pv_drive_key& key,
                  uint32_t seq, SampleTime mtime) {
    std::string record(STATSDB_RECORD_SIZE, '\0');
    statsdb_encode(&s, key.enc_key, key.mac_key, key.drive_id, seq,
                   reinterpret_cast<uint8_t*>(record.data()), nullptr);
    return write_sample_file(path, record, mtime);
}

} // namespace

std::vector<WritingDay> plan_writing_days(SampleRandom& rng, uint32_t count) {
    std::vector<WritingDay> days;
    uint32_t offset = 0;
    while (days.size() < count) {
        for (uint32_t run = rng.range(1, 12); run > 0 && days.size() < count; run--, offset++) {
            WritingDay d{};
            d.day = offset;
            d.words = rng.chance(6) ? rng.range(2500, 6500) : rng.range(120, 1700);
            d.sessions = rng.range(1, d.words > 2500 ? 4 : 2);
            d.secs = d.words * rng.range(16, 34) / 10 + rng.range(60, 900);
            // The longest session lies between the mean and about one and a half times it: 2300
            // seconds in 2 sessions give 1150 plus 0 to 576. With a single session the extra would
            // exceed the day, hence the cap.
            d.longest_secs = d.secs / d.sessions + rng.range(0, d.secs / (2 * d.sessions) + 1);
            if (d.longest_secs > d.secs) d.longest_secs = d.secs;
            days.push_back(d);
        }
        offset += rng.range(1, 6); // a gap of one day or more
    }
    // Days were planned from 0 and now move together, keeping runs and gaps. With the last at 150
    // and a draw of 5, the shift is 16038 and the last day becomes 16188.
    uint32_t shift = days.empty() ? 0 : lastDay - rng.range(0, 20) - days.back().day;
    for (WritingDay& d : days) d.day += shift;
    return days;
}

bool sample_key(std::optional<uint64_t> seed, pv_drive_key* key) {
    if (!seed) return pv_random_bytes(key, sizeof *key) == 0;
    const std::string secret = "pv-sample-drive seed " + std::to_string(*seed);
    drivekey_derive(secret.data(), secret.size(), key);
    return true;
}

bool write_key_file(const std::string& root, const pv_drive_key& key, SampleTime mtime) {
    const std::string dir = root + "/.pv";
    // Unlike make_folder, this fails if the folder already exists.
    if (mkdir(dir.c_str(), 0700) != 0) return false;
    uint8_t image[DRIVEKEY_FILE_SIZE];
    drivekey_pack(&key, image);
    const std::string path = dir + "/drive.key";
    bool ok = write_file(path.c_str(), image, sizeof image) == 0;
    // The result is held in ok so that the packed key is wiped from the stack even when the write
    // failed.
    wipe(image, sizeof image);
    return ok && set_mtime(path, mtime);
}

bool write_stats(const std::string& root, const pv_drive_key& key,
                 const std::vector<WritingDay>& days, SampleRandom& rng) {
    uint8_t chain_old[32], chain_new[32];
    for (int i = 0; i < 32; i++) chain_old[i] = uint8_t(rng.next());
    for (int i = 0; i < 32; i++) chain_new[i] = uint8_t(rng.next());
    const uint32_t seq = 40 + uint32_t(days.size()) * 2 + rng.range(0, 9);
    const SampleTime last{days.empty() ? lastDay : days.back().day, 21 * 3600 + rng.range(0, 7200)};
    // With fewer than two days both copies fall on the same day, and 20:00 still precedes the
    // newer copy's 21:00 or later.
    const SampleTime before_last{days.size() > 1 ? days[days.size() - 2].day : last.day, 20 * 3600};
    size_t n = days.size();
    return write_record(root + "/stats.db", state_after(days, n, chain_new), key, seq, last) &&
           write_record(root + "/stats.bak", state_after(days, n > 0 ? n - 1 : 0, chain_old), key,
                        seq - 1, before_last);
}
