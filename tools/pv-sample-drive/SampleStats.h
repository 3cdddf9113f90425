// The sample drive's writing record: the days written, the key file and the two statistics
// copies, all made with the core's own encoder.
#pragma once

#include "SampleFiles.h"
#include "SampleRandom.h"
#include "internal.h"

#include <optional>
#include <string>
#include <vector>

struct WritingDay {
    uint32_t day, words, secs;
    uint32_t sessions, longest_secs; // of that day
};

// count writing days ending near 2024-05-01: runs of consecutive days, gaps, a few heavy days.
std::vector<WritingDay> plan_writing_days(SampleRandom& rng, uint32_t count);

// The key of a seeded drive (derived from the seed), or a random one as provisioning makes it.
bool sample_key(std::optional<uint64_t> seed, pv_drive_key* key);
// The key file, dated like the drive's other files so that a seed reproduces every byte.
bool write_key_file(const std::string& root, const pv_drive_key& key, SampleTime mtime);

// "stats.db" with every day noted and "stats.bak" one record older (without the last day).
bool write_stats(const std::string& root, const pv_drive_key& key,
                 const std::vector<WritingDay>& days, SampleRandom& rng);
