// A drive folder with snapshot histories, written as text, for the history, restore and diff
// tests; and a picture of every file under it, to show that a failed call wrote nothing.
#pragma once

#include "drive_fixture.h"

#include <map>
#include <string>

inline void write_text(const std::string& path, const std::string& text) {
    write_bytes(path, Bytes(text.begin(), text.end()));
}

inline std::string read_text(const std::string& path) {
    Bytes b = read_bytes(path);
    return std::string(b.begin(), b.end());
}

class HistoryDrive {
public:
    std::string root() const { return dir_.str(); }
    std::string path(const std::string& rel) const { return dir_.file(rel); }
    std::string doc_dir(const std::string& doc) const { return path(".pvv/" + doc); }

    void log(const std::string& doc, const std::string& text) {
        std::filesystem::create_directories(doc_dir(doc));
        write_text(doc_dir(doc) + "/history.log", text);
    }
    void version(const std::string& doc, const std::string& file, const std::string& text) {
        std::filesystem::create_directories(doc_dir(doc));
        write_text(doc_dir(doc) + "/" + file, text);
    }
    void live(const std::string& doc, const std::string& text) { write_text(path(doc), text); }
    std::string read(const std::string& rel) const { return read_text(path(rel)); }

    // Every regular file under the root, by relative path, with its content.
    std::map<std::string, std::string> files() const {
        std::map<std::string, std::string> all;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir_.path()))
            if (e.is_regular_file())
                all[std::filesystem::relative(e.path(), dir_.path()).string()] =
                    read_text(e.path().string());
        return all;
    }

private:
    TempDir dir_;
};

// One log line in the writer's format, with the tag left off when it is empty.
inline std::string log_line(int id, int parent, const std::string& branch, char kind,
                            const std::string& file, const std::string& when,
                            const std::string& tag, const std::string& content) {
    char hash[17];
    u64_to_hex16(fnv1a64(content.data(), content.size()), hash);
    std::string line = std::to_string(id) + "\t" + std::to_string(parent) + "\t" + branch + "\t" +
                       kind + "\t" + hash + "\t" + std::to_string(content.size()) + "\t" + file +
                       "\t" + when;
    return line + (tag.empty() ? "" : "\t" + tag) + "\n";
}
