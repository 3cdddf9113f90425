// Writing the sample drive's files, with modification times taken from the sample's own clock.
#pragma once

#include <cstdint>
#include <string>

// A moment on the sample's clock: a day number (1 = 1980-01-01) and seconds into that day.
struct SampleTime {
    uint32_t day;
    uint32_t secs;
    bool operator<(const SampleTime& o) const {
        return day < o.day || (day == o.day && secs < o.secs);
    }
};

// "yyyy-MM-dd HH:mm:ss", the form of the history's time fields.
std::string time_text(SampleTime t);

// Sets the file's modification time to t; false on failure.
bool set_mtime(const std::string& path, SampleTime t);
// Writes the file whole and sets its modification time; false on any failure.
bool write_sample_file(const std::string& path, const std::string& data, SampleTime mtime);
// Creates one folder (an existing one is fine).
bool make_folder(const std::string& path);
