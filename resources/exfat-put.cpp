// pv-exfat-put IMAGE FOLDER: copies the files and folders in FOLDER into the root folder of the
// freshly made, empty exFAT file system in IMAGE. The sample images need files on exFAT, and
// exfatprogs has no tool that adds any without mounting. Files get one contiguous run of
// clusters each (no FAT chain); names are ASCII. fsck.exfat checks the result in the build.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The open image and its geometry, with offsets in bytes from the start of the image. The bitmap
// is a copy in memory: allocate changes it there, and main writes it back at the end.
struct Volume {
    std::fstream file;
    uint64_t bytesPerSector = 0, clusterSize = 0, heapOffset = 0;
    uint32_t clusterCount = 0, rootCluster = 0;
    uint64_t bitmapOffset = 0;
    std::vector<uint8_t> bitmap;

    // Clusters are numbered from 2, so cluster 2 lies at heapOffset itself, and with 4096-byte
    // clusters cluster 5 lies 12288 bytes after it. A number below 2 would wrap around.
    uint64_t clusterOffset(uint32_t cluster) const {
        return heapOffset + uint64_t(cluster - 2) * clusterSize;
    }
    void readAt(uint64_t at, void* data, size_t len) {
        file.seekg(static_cast<std::streamoff>(at));
        file.read(static_cast<char*>(data), static_cast<std::streamsize>(len));
        if (!file) throw std::runtime_error("cannot read the image");
    }
    void writeAt(uint64_t at, const void* data, size_t len) {
        file.seekp(static_cast<std::streamoff>(at));
        file.write(static_cast<const char*>(data), static_cast<std::streamsize>(len));
        if (!file) throw std::runtime_error("cannot write the image");
    }
};

// Reads a little-endian number from its highest byte down: the bytes 34 12 give 0x12 first, then
// 0x1234.
template <typename T>
T le(const uint8_t* p) {
    T v = 0;
    for (size_t i = sizeof(T); i-- > 0;) v = static_cast<T>((v << 8) | p[i]);
    return v;
}

// The type of v decides how many bytes are written, so a caller whose expression has another width
// must name T.
template <typename T>
void putLe(uint8_t* p, T v) {
    for (size_t i = 0; i < sizeof(T); i++) p[i] = static_cast<uint8_t>(uint64_t(v) >> (8 * i));
}

using Entry = std::array<uint8_t, 32>;

void openVolume(Volume& v, const std::string& path) {
    v.file.open(path, std::ios::in | std::ios::out | std::ios::binary);
    if (!v.file) throw std::runtime_error("cannot open " + path);
    uint8_t boot[512];
    v.readAt(0, boot, sizeof boot);
    if (std::memcmp(boot + 3, "EXFAT   ", 8) != 0) throw std::runtime_error("not exFAT");
    // Both sizes are stored as powers of two: 9 and 3 mean 512-byte sectors and clusters of 8
    // sectors, 4096 bytes. The heap offset below is stored in sectors.
    v.bytesPerSector = uint64_t(1) << boot[108];
    v.clusterSize = v.bytesPerSector << boot[109];
    v.heapOffset = le<uint32_t>(boot + 88) * v.bytesPerSector;
    v.clusterCount = le<uint32_t>(boot + 92);
    v.rootCluster = le<uint32_t>(boot + 96);

    // Reads one cluster of the root folder, so the bitmap entry has to be in the first one.
    std::vector<uint8_t> root(v.clusterSize);
    v.readAt(v.clusterOffset(v.rootCluster), root.data(), root.size());
    for (size_t at = 0; at < root.size(); at += 32)
        if (root[at] == 0x81) { // the allocation bitmap
            v.bitmapOffset = v.clusterOffset(le<uint32_t>(&root[at + 20]));
            v.bitmap.resize(le<uint64_t>(&root[at + 24]));
            v.readAt(v.bitmapOffset, v.bitmap.data(), v.bitmap.size());
            return;
        }
    throw std::runtime_error("no allocation bitmap");
}

// The first run of `count` free clusters, marked as used.
uint32_t allocate(Volume& v, uint32_t count) {
    uint32_t run = 0;
    // Bit i % 8 of byte i / 8, counted from the lowest bit, stands for cluster i + 2. A used
    // cluster sets the run back to zero. The count must be at least 1; fillFolder makes no call
    // for an empty file.
    for (uint32_t i = 0; i < v.clusterCount; i++) {
        const bool used = v.bitmap[i / 8] & (1u << (i % 8));
        run = used ? 0 : run + 1;
        if (run == count) {
            // With count 3 and bits 4 to 6 free, the run is complete at i = 6, first is 4 and the
            // cluster returned is 6.
            const uint32_t first = i + 1 - count;
            for (uint32_t j = first; j <= i; j++) v.bitmap[j / 8] |= uint8_t(1u << (j % 8));
            return first + 2;
        }
    }
    throw std::runtime_error("the file system is full");
}

// Rotates the sum right by one bit and adds the byte, modulo 65536: sum 3 and byte 5 give 0x8000 +
// 1 + 5 = 0x8006. Both the name hash and the set checksum are built from it.
uint16_t rotateAdd(uint16_t sum, uint8_t byte) {
    return static_cast<uint16_t>(((sum & 1) ? 0x8000 : 0) + (sum >> 1) + byte);
}

// A file's entry set: the file entry, the stream extension and the name entries.
std::vector<Entry> entrySet(const std::string& name, bool folder, uint32_t firstCluster,
                            uint64_t length, uint64_t allocated) {
    // A name entry holds 15 characters, rounded up here: 15 characters need one entry, 16 need
    // two.
    const size_t nameEntries = (name.size() + 14) / 15;
    std::vector<Entry> set(2 + nameEntries, Entry{});
    const uint32_t stamp = (44u << 25) | (1u << 21) | (1u << 16); // 2024-01-01 00:00:00
    Entry& file = set[0];
    file[0] = 0x85;
    // Counts the entries after this one. A name of 20 characters makes a set of four entries, so
    // the value is 3.
    file[1] = static_cast<uint8_t>(set.size() - 1);
    // The conditional has type int, so without the explicit uint16_t this would write four bytes.
    putLe<uint16_t>(&file[4], folder ? 0x10 : 0x20);
    putLe(&file[8], stamp);
    putLe(&file[12], stamp);
    putLe(&file[16], stamp);

    // The hash is taken over the upper-cased name in UTF-16, hence a zero byte after each ASCII
    // character. The name entries below keep the original case.
    uint16_t hash = 0;
    for (char c : name) {
        const char up = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
        hash = rotateAdd(rotateAdd(hash, static_cast<uint8_t>(up)), 0);
    }
    Entry& stream = set[1];
    stream[0] = 0xc0;
    stream[1] = allocated > 0 ? 0x03 : 0x01; // allocation possible; contiguous, no FAT chain
    stream[3] = static_cast<uint8_t>(name.size());
    putLe(&stream[4], hash);
    putLe(&stream[8], length);
    // An empty file has no clusters, so its first cluster is 0 and the contiguous flag above stays
    // off.
    putLe(&stream[20], allocated > 0 ? firstCluster : 0u);
    putLe(&stream[24], folder ? allocated : length);

    for (size_t i = 0; i < name.size(); i++) {
        Entry& part = set[2 + i / 15];
        part[0] = 0xc1;
        // The character at index 17 goes into set[3] at byte 6. Naming uint16_t writes the zero
        // high byte too.
        putLe<uint16_t>(&part[2 + 2 * (i % 15)], static_cast<uint8_t>(name[i]));
    }
    // Covers the whole set except the two bytes that hold the sum itself, so it has to come after
    // the other fields are filled in.
    uint16_t sum = 0;
    for (size_t e = 0; e < set.size(); e++)
        for (size_t b = 0; b < 32; b++)
            if (e != 0 || (b != 2 && b != 3)) sum = rotateAdd(sum, set[e][b]);
    putLe(&file[2], sum);
    return set;
}

// Writes the contents of `source` into a folder of one cluster (the root, or a new folder).
void fillFolder(Volume& v, uint32_t folderCluster, const fs::path& source, size_t firstFree) {
    std::vector<uint8_t> folder(v.clusterSize);
    // The cluster is read first so that entries before firstFree, such as those mkfs made in the
    // root, survive when it is written back whole.
    v.readAt(v.clusterOffset(folderCluster), folder.data(), folder.size());
    size_t at = firstFree;
    std::vector<fs::directory_entry> items(fs::directory_iterator(source), {});
    // Directory iteration has no fixed order; sorting makes the cluster layout repeatable for the
    // same input.
    std::sort(items.begin(), items.end());
    for (const auto& item : items) {
        const std::string name = item.path().filename().string();
        std::vector<Entry> set;
        if (item.is_directory()) {
            const uint32_t cluster = allocate(v, 1);
            // The recursive call reads this cluster back, and a zero type byte marks the end of a
            // folder. Old bytes left here would be taken for entries.
            std::vector<uint8_t> empty(v.clusterSize, 0);
            v.writeAt(v.clusterOffset(cluster), empty.data(), empty.size());
            fillFolder(v, cluster, item.path(), 0);
            set = entrySet(name, true, cluster, v.clusterSize, v.clusterSize);
        } else {
            std::ifstream in(item.path(), std::ios::binary);
            std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), {});
            // Rounds up: with 4096-byte clusters, 4097 bytes take two clusters and an empty file
            // takes none.
            const uint32_t clusters =
                static_cast<uint32_t>((data.size() + v.clusterSize - 1) / v.clusterSize);
            uint32_t first = 0;
            if (clusters > 0) {
                first = allocate(v, clusters);
                data.resize(clusters * v.clusterSize, 0);
                v.writeAt(v.clusterOffset(first), data.data(), data.size());
            }
            // data has been padded with zeros to whole clusters by now, so its size is no longer
            // the length of the file.
            const uint64_t length = fs::file_size(item.path());
            set = entrySet(name, false, first, length, uint64_t(clusters) * v.clusterSize);
        }
        // A folder does not grow past its one cluster. 4096 bytes hold 128 entries, and an item
        // with a short name uses three.
        if (at + set.size() * 32 > folder.size()) throw std::runtime_error("folder is full");
        for (const Entry& e : set) {
            std::copy(e.begin(), e.end(), folder.begin() + static_cast<std::ptrdiff_t>(at));
            at += 32;
        }
    }
    v.writeAt(v.clusterOffset(folderCluster), folder.data(), folder.size());
}

// The end of the entries mkfs wrote into the root folder (label, bitmap, up-case table).
size_t rootEnd(Volume& v) {
    std::vector<uint8_t> root(v.clusterSize);
    v.readAt(v.clusterOffset(v.rootCluster), root.data(), root.size());
    size_t at = 0;
    while (at < root.size() && root[at] != 0) at += 32;
    return at;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: pv-exfat-put IMAGE FOLDER\n");
        return 2;
    }
    try {
        Volume v;
        openVolume(v, argv[1]);
        fillFolder(v, v.rootCluster, argv[2], rootEnd(v));
        // The bitmap goes last, so an error while copying leaves the one in the image as it was.
        v.writeAt(v.bitmapOffset, v.bitmap.data(), v.bitmap.size());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pv-exfat-put: %s\n", e.what());
        return 1;
    }
    return 0;
}
