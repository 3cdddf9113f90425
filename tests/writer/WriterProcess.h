// pv-writer run as a child with pipes for its standard input and output, as the launcher runs
// it, so a test sees every line and the exit status.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct WriterRun {
    std::vector<std::string> lines;
    int exitStatus = -1;

    bool has(const std::string& line) const;
    std::string lastError() const; // the last "ERR " line, without "ERR "
};

// Which writer runs, and what it finds in its environment beyond this process's.
struct WriterLaunch {
    std::string program = PV_WRITER;
    std::vector<std::string> environment; // NAME=VALUE; PKEXEC_UID and SUDO_UID only from here
};

// Runs the writer with these arguments to its end. onLine sees each line as it arrives and
// returns false to close the writer's standard input (its parent "going away").
WriterRun runWriter(const std::vector<std::string>& arguments,
                    const std::function<bool(const std::string&)>& onLine = {},
                    const WriterLaunch& launch = {});
