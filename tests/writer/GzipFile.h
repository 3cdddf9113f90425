// Small gzip files made on the spot, for the writer's tests.
#pragma once

#include <string>

// One gzip member of data, made with zlib.
std::string gzipMember(const std::string& data, int level = 6);

// Bytes that compress like a disk image: random, text and zero runs.
std::string imageLikeBytes(size_t size, unsigned seed);

// A file in a fresh temporary folder, removed with the object.
class TempFile {
public:
    explicit TempFile(const std::string& contents, const std::string& name = "image.img.gz");
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& path() const { return path_; }
    const std::string& folder() const { return folder_; }

private:
    std::string folder_, path_;
};
