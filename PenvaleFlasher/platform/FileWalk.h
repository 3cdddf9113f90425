// Walking a folder tree for its regular files, the way a backup of a drive needs it: every name
// in byte order, so two walks of the same tree agree; symbolic links never followed and other
// file systems mounted inside never entered, so the walk cannot leave the tree's own device or
// go round in a circle.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <ctime>
#include <functional>
#include <sys/types.h>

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

struct FileWalk {
    bool started = false; // the root could be opened
    dev_t device = 0;     // the root's device, to tell later whether it is still there
    QList<WalkedFile> files;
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

// Every regular file below root, each folder's names in byte order, a folder that cannot be
// listed in the place of its files.
FileWalk walkFiles(const QString& root, const WalkOptions& options = {});
// The same below the folder open at rootFd (root is its path, for refuseFolder).
FileWalk walkFiles(int rootFd, const QString& root, const WalkOptions& options = {});

// Whether root is still the folder a walk started on (a pulled stick's mount point is gone, or
// holds another file system).
bool stillThere(const QString& root, dev_t device);

} // namespace Platform
