/*
 * Puts files and folders on disk and stamps the files with moments of the sample's clock instead
 * of the real time.
 */
#include "SampleFiles.h"

#include "pv_core.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>

namespace {

constexpr int64_t epochOfDay1 = 315532800; // 1980-01-01 00:00:00 UTC

} // namespace

bool set_mtime(const std::string& path, SampleTime t) {
    timespec times[2];
    // Days count from 1, so day 1 adds nothing: day 2 at 01:00 gives 315532800 + 86400 + 3600 =
    // 315622800.
    times[0].tv_sec = times[1].tv_sec = time_t(epochOfDay1 + int64_t(t.day - 1) * 86400 + t.secs);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

std::string time_text(SampleTime t) {
    int32_t y, m, d;
    pv_day_to_ymd(t.day, &y, &m, &d);
    char text[32];
    snprintf(text, sizeof text, "%04d-%02d-%02d %02u:%02u:%02u", int(y), int(m), int(d),
             t.secs / 3600, t.secs / 60 % 60, t.secs % 60);
    return text;
}

bool write_sample_file(const std::string& path, const std::string& data, SampleTime mtime) {
    {
        // The inner block closes the stream before the time is set, since a write after set_mtime
        // would bring back the present time.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(data.data(), std::streamsize(data.size()));
        out.flush();
        if (!out) return false;
    }
    return set_mtime(path, mtime);
}

bool make_folder(const std::string& path) {
    return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}
