// The image the writer is given and its size file (NAME.size beside it), each looked up once and
// used by descriptor from then on.
//
// Working for another user (see Caller.h), the writer takes only one of its own installation's
// images: a regular file directly inside an images folder fixed relative to the writer's own
// executable (images/ beside it in the build tree, share/penvale-flasher/images of its prefix
// when installed), reached from / without a link through folders that root owns and nobody else
// may write, and readable by that user, as its size file must be.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

class ImageFile {
public:
    ImageFile() = default;
    ~ImageFile();
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;

    // Opens the image at path for `asker` (none: root itself). False with the message for the
    // user in `why`.
    bool open(const std::string& path, std::optional<uid_t> asker, std::string& why);

    int fd() const { return fd_; }
    int sizeFd() const { return sizeFd_; } // -1 when the image has no size file

private:
    int fd_ = -1;
    int sizeFd_ = -1;
};

// The folders the images of the writer at `executable` may be in, without links or "..".
std::vector<std::string> ownImageFolders(const std::string& executable);

// The folder at the absolute path, opened (O_PATH), when neither it nor a folder above it is a
// link, and root owns each and nobody else may write to it; else -1 with errno set (EPERM for a
// folder that is not root's alone, ELOOP for a link).
int openTrustedFolder(const std::string& path);
