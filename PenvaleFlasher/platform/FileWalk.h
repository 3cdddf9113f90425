// Walking a folder tree for its regular files, the way a backup of a drive needs it: every path
// in byte order, so two walks of the same tree agree and a walk can be merged with a sorted list;
// symbolic links never followed and other
// file systems mounted inside never entered, so the walk cannot leave the tree's own device or
// go round in a circle.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace Platform {

struct WalkedFile {
    QString rel; // below the root, "/" between components
    int64_t size = 0;
    timespec mtime{};
    bool unlistedFolder = false; // a folder that could not be listed, not a file
    // A name that is not valid UTF-8 (a folder of such a name is not entered): rel is a readable
    // form of it, each byte that is not part of a character written as \xNN.
    bool undecodable = false;
};

// The files of a walk, compactly (a million of them take about 60 MB): each path once, as UTF-8,
// in blocks of a few thousand that a longer list only adds to, so neither a growing list nor
// joining two ever copies what is already there.
class WalkedFiles {
public:
    // One file as stored; rel is valid as long as the list is.
    struct Entry {
        QByteArrayView rel;
        int64_t size;
        timespec mtime;
        bool unlistedFolder, undecodable;
    };

    qsizetype size() const { return count_; }
    bool isEmpty() const { return count_ == 0; }
    Entry at(qsizetype i) const;
    WalkedFile operator[](qsizetype i) const;

    void append(QByteArrayView rel, int64_t size, const timespec& mtime,
                bool unlistedFolder = false, bool undecodable = false);
    void append(WalkedFiles&& other);

    class const_iterator {
    public:
        const_iterator(const WalkedFiles* files, qsizetype i)
            : files_(files)
            , i_(i) {}
        WalkedFile operator*() const { return (*files_)[i_]; }
        const_iterator& operator++() {
            ++i_;
            return *this;
        }
        bool operator!=(const const_iterator& other) const { return i_ != other.i_; }

    private:
        const WalkedFiles* files_;
        qsizetype i_;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, count_}; }

private:
    struct Item {
        uint32_t nameEnd; // where the path ends in the block's names
        uint32_t nsecAndFlags;
        int64_t size;
        int64_t seconds;
    };
    struct Block {
        std::vector<Item> items;
        std::string names;
    };
    static constexpr size_t blockItems = 4096;
    static constexpr size_t blockNames = size_t(1) << 30;

    std::vector<Block> blocks_;
    std::vector<qsizetype> starts_; // the index of each block's first file
    qsizetype count_ = 0;
};

struct FileWalk {
    bool started = false; // the root could be opened
    dev_t device = 0;     // the root's device, to tell later whether it is still there
    WalkedFiles files;    // in byte order of their paths
    // Entries passed over: links, FIFOs, sockets, devices, and folders on another device.
    int leftOut = 0;
};

struct WalkOptions {
    // A folder not entered (the same folder by device and inode, whatever the path says).
    QString skip;
    // True refuses to open the folder at this path, as an unreadable folder does.
    std::function<bool(const QString& path)> refuseFolder;
    // Folders not entered, by their path below the root.
    QStringList leaveOut;
};

// Every regular file below root in byte order of the paths (a folder's files where a name ending
// in "/" would sort), a folder that cannot be listed in the place of its files.
FileWalk walkFiles(const QString& root, const WalkOptions& options = {});
// The same below the folder open at rootFd (root is its path, for refuseFolder).
FileWalk walkFiles(int rootFd, const QString& root, const WalkOptions& options = {});

// Whether bytes are well-formed UTF-8 (no overlong form, surrogate or value past U+10FFFF): what
// a name must be for the walk to enter it.
bool isUtf8(QByteArrayView bytes);

// Whether root is still the folder a walk started on (a pulled stick's mount point is gone, or
// holds another file system).
bool stillThere(const QString& root, dev_t device);

} // namespace Platform
