/*
 * Opens an image and its optional size file through one folder descriptor, so that both come from
 * the same folder even if the path changes meanwhile. For another user, the folder must be one of
 * two places derived from the executable's path; it is reached from / one step at a time with the
 * owner and mode checked at each, and that user must be able to read both files. Without such a
 * user any folder will do. Failures travel as errno until they are put into words, so errno is
 * saved around each call that could change it.
 */
#include "ImageFile.h"

#include "Caller.h"
#include "RegularFile.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string executablePath() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.string();
}

// A folder on the way to the images may also be root's and sticky (as /tmp is): others may add
// to it, but cannot rename or remove what root owns there, so the way through it stays root's.
// The images folder itself must be root's alone.
enum class Step { onTheWay, imagesFolder };

bool rootsAlone(int fd, Step step) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return false;
    if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode)) {
        errno = S_ISLNK(st.st_mode) ? ELOOP : ENOTDIR;
        return false;
    }
    const bool othersWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    const bool sticky = (st.st_mode & S_ISVTX) != 0;
    // Mode 0755 owned by root passes at either step, 1777 only on the way, and 0775 at neither,
    // whatever the group.
    if (st.st_uid != 0 || (othersWrite && !(sticky && step == Step::onTheWay))) {
        errno = EPERM;
        return false;
    }
    return true;
}

// close() may change errno, which the caller reads for the reason after getting -1.
int closeFailing(int fd) {
    const int err = errno;
    ::close(fd);
    errno = err;
    return -1;
}

// A plain name inside a folder: not empty, no "/", not "." or "..".
bool plainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

std::string cannotOpen(int err) {
    if (err == ENXIO || err == EISDIR) return "The image is not a file.";
    return "The image cannot be opened: " + std::string(std::strerror(err)) + ".";
}

// Where the messages say the writer's own images are: the first of its folders that exists.
std::string shownFolder(const std::vector<std::string>& folders) {
    std::error_code ec;
    for (const std::string& f : folders)
        if (fs::is_directory(f, ec)) return f;
    return folders.empty() ? std::string() : folders.back();
}

// The folder of one of the writer's own images named by path, opened; -1 with `why` otherwise.
int ownImageFolder(const std::string& path, std::string& why) {
    const fs::path given(path);
    const std::vector<std::string> folders = ownImageFolders(executablePath());
    // Works on the text alone: "/a/./images" becomes "/a/images", the form ownImageFolders()
    // returns. Links are not resolved here but met by openTrustedFolder(), which gets this text
    // and not the path as given.
    const std::string folder = given.parent_path().lexically_normal().string();
    const bool own = given.is_absolute() && plainName(given.filename().string()) &&
                     std::find(folders.begin(), folders.end(), folder) != folders.end();
    if (!own) {
        why = "Only Penvale Flasher's own images are written for another user, from " +
              shownFolder(folders) + "; " + path + " is not one of them.";
        return -1;
    }
    const int fd = openTrustedFolder(folder);
    if (fd < 0)
        why = "Penvale Flasher's images folder " + folder +
              " is not safe to write from: " + std::string(std::strerror(errno)) +
              " (each folder on its way must be the administrator's alone, and no link).";
    return fd;
}

} // namespace

// Also closes what open() leaves behind when it fails after opening a file, as when the asker may
// not read the image. Open each object once.
ImageFile::~ImageFile() {
    if (fd_ >= 0) ::close(fd_);
    if (sizeFd_ >= 0) ::close(sizeFd_);
}

bool ImageFile::open(const std::string& path, std::optional<uid_t> asker, std::string& why) {
    const fs::path given(path);
    std::string name = given.filename().string();
    int folder = -1;
    if (asker) {
        folder = ownImageFolder(path, why);
        if (folder < 0) return false;
    } else {
        const fs::path parent = given.has_parent_path() ? given.parent_path() : fs::path(".");
        folder = ::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0) {
            why = cannotOpen(errno);
            return false;
        }
        if (name.empty()) name = "."; // "folder/" names the folder itself
    }
    fd_ = openRegularFileAt(folder, name);
    // Saved here because opening the size file and closing the folder may both change errno, and
    // the message must tell why the image failed.
    const int err = errno;
    // A missing size file is no failure: sizeFd_ stays -1 and the image is used without it.
    sizeFd_ = fd_ < 0 ? -1 : openRegularFileAt(folder, name + ".size");
    ::close(folder);
    if (fd_ < 0) {
        why = cannotOpen(err);
        return false;
    }
    if (!asker) return true;
    struct stat image {
    }, size{};
    // The file was opened with the writer's own rights, which says nothing about the asker's. The
    // owner and mode come from the descriptor, so they belong to the very file that will be read.
    if (fstat(fd_, &image) != 0 || !mayRead(*asker, image)) {
        why = "The image cannot be read by the user who asked for the write.";
        return false;
    }
    if (sizeFd_ >= 0 && (fstat(sizeFd_, &size) != 0 || !mayRead(*asker, size))) {
        why = "The image's size file cannot be read by the user who asked for the write.";
        return false;
    }
    return true;
}

std::vector<std::string> ownImageFolders(const std::string& executable) {
    // Without an absolute path there are no folders, so ownImageFolder() refuses every image asked
    // for by another user.
    if (executable.empty() || executable[0] != '/') return {};
    const fs::path folder = fs::path(executable).parent_path();
    return {(folder / "images").lexically_normal().string(),
            (folder / PV_INSTALLED_IMAGES).lexically_normal().string()};
}

int openTrustedFolder(const std::string& path) {
    const fs::path folder(path);
    if (!folder.is_absolute()) {
        errno = EINVAL;
        return -1;
    }
    int fd = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    // For /opt/images: / is checked, opt is opened from it and checked, then images is opened from
    // opt and gets the stricter check after the loop.
    for (const fs::path& part : folder.relative_path()) {
        if (fd < 0) return -1;
        // Checked before going down, since whoever may write to this folder could replace the next
        // one.
        if (!rootsAlone(fd, Step::onTheWay)) return closeFailing(fd);
        if (part.empty() || part == ".") continue; // "a//b", "a/./b", "a/"
        if (part == "..") {
            errno = EINVAL;
            return closeFailing(fd);
        }
        // Opened relative to the descriptor just checked; a lookup by full path could pass through
        // other folders than those.
        const int next = ::openat(fd, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int err = errno;
        ::close(fd);
        fd = next;
        // Puts back the error of openat() for the caller, as close() may have changed it; the next
        // turn or the end then returns -1.
        errno = err;
    }
    if (fd >= 0 && !rootsAlone(fd, Step::imagesFolder)) return closeFailing(fd);
    return fd;
}
