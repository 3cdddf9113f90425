// Drive folders for the core's tests: a temporary root with a key file and statistics records
// written by the core's own encoder.
#pragma once

#include "internal.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "pvcore-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

inline void write_bytes(const std::string& path, const Bytes& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
}

inline Bytes read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A key with every byte distinct and known, so a field that lands in the wrong place shows.
inline pv_drive_key sample_key(uint8_t base = 0) {
    pv_drive_key key;
    uint8_t* p = reinterpret_cast<uint8_t*>(&key);
    for (size_t i = 0; i < sizeof key; i++) p[i] = static_cast<uint8_t>(base + i);
    return key;
}

inline Bytes encode(const pv_stats_state& state, const pv_drive_key& key, uint32_t seq) {
    Bytes record(STATSDB_RECORD_SIZE);
    statsdb_encode(&state, key.enc_key, key.mac_key, key.drive_id, seq, record.data(), nullptr);
    return record;
}

// A drive root in a temporary folder.
class DriveFixture {
public:
    explicit DriveFixture(pv_drive_key key = sample_key())
        : key_(key) {}

    const pv_drive_key& key() const { return key_; }
    std::string root() const { return dir_.str(); }
    std::string file(const std::string& name) const { return dir_.file(name); }

    void write_key() {
        std::filesystem::create_directories(dir_.path() / ".pv");
        uint8_t image[DRIVEKEY_FILE_SIZE];
        drivekey_pack(&key_, image);
        write_bytes(dir_.file(".pv/drive.key"), Bytes(image, image + sizeof image));
    }
    void write(const std::string& name, const Bytes& data) { write_bytes(dir_.file(name), data); }
    void write_stats(const std::string& name, const pv_stats_state& state, uint32_t seq) {
        write(name, encode(state, key_, seq));
    }

private:
    TempDir dir_;
    pv_drive_key key_;
};
