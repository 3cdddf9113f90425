// pv-writer started through pkexec or sudo, working for an unprivileged user who may be any
// program of the session: only its own installation's images, only loop devices over that
// user's files, and nothing written when it refuses. As root on loop devices; skips elsewhere.
#include "GzipFile.h"
#include "LoopDevice.h"
#include "WriterProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Runs the writer with an environment that names the asking user, then checks its last error, its
// exit status and the bytes on the loop device. PaintedLoop supplies a drive with known contents
// and a backing file of a chosen owner, so a refusal can be shown to have changed nothing. The
// first two tests share the built writer and the sample image. The third gives each case its own
// Installation, since the cases change modes and swap folders for links, which would spoil the
// next one.
constexpr uid_t user = 65534;
const std::string asUser = "PKEXEC_UID=" + std::to_string(user);
// Made absolute and free of links, because the writer is expected to turn down the same image
// under a relative path. A missing sample throws here, before a test runs.
const std::string ownImage = fs::canonical(PV_SAMPLE_IMAGES "/uefi_exfat.img.gz").string();
// 1 MiB of one byte value; the checks after a refusal compare this much from the start of the
// drive.
const std::string untouched(1 << 20, '\x5a');

// A loop device painted with a pattern, over a file that `owner` owns.
struct PaintedLoop {
    // Leaves ok false when the loop device or the change of owner fails, so callers must assert ok
    // before they rely on the pattern.
    explicit PaintedLoop(uid_t owner) {
        if (!loop.ok() || chown(loop.backingFile().c_str(), owner, owner) != 0) return;
        std::ofstream(loop.path(), std::ios::binary) << untouched;
        ok = true;
    }
    LoopDevice loop;
    bool ok = false;
};

TEST(WriterForAnotherUser, WritesItsOwnImageOntoTheUsersLoopDevice) {
    SKIP_WITHOUT_LOOP_DEVICES();
    PaintedLoop theirs(user);
    ASSERT_TRUE(theirs.ok);
    const WriterRun run = runWriter({ownImage, theirs.loop.path()}, {}, {PV_WRITER, {asUser}});
    EXPECT_EQ(run.lines.back(), "DONE") << run.lastError();
    EXPECT_EQ(run.exitStatus, 0);
    const std::string expected = gunzip(ownImage);
    // A plain comparison inside EXPECT_TRUE keeps a failure from printing the whole image.
    EXPECT_TRUE(theirs.loop.read(expected.size()) == expected);
}

TEST(WriterForAnotherUser, RefusesAnImageOrADriveThatIsNotTheirs) {
    SKIP_WITHOUT_LOOP_DEVICES();
    PaintedLoop theirs(user), roots(0);
    ASSERT_TRUE(theirs.ok && roots.ok);
    // A gzip file only root may read, in a folder only root may enter.
    TempFile secret(gzipMember(std::string(1 << 20, 's')), "secret.gz");
    ASSERT_EQ(chmod(secret.path().c_str(), 0600), 0);
    const std::string notOwn = "Only Penvale Flasher's own images are written for another user";
    struct Case {
        const char* what;
        std::string environment, image;
        // A reference, so theirs and roots must outlive the table; each case paints nothing anew
        // and relies on the earlier ones having written nothing.
        const PaintedLoop& device;
        std::string error; // its start
    } cases[] = {
        {"a root-only file", asUser, secret.path(), theirs, notOwn},
        {"a root-only file, through sudo", "SUDO_UID=1000", secret.path(), theirs, notOwn},
        {"its own image by a relative path", asUser, fs::relative(ownImage).string(), theirs,
         notOwn},
        {"a loop device over root's file", asUser, ownImage, roots,
         roots.loop.path() + " is a loop device over a file that is not yours"},
        {"an asker that is no user", "PKEXEC_UID=me", ownImage, theirs,
         "The writer cannot tell who asked for the write: PKEXEC_UID is not a user id."},
    };
    for (const Case& c : cases) {
        const WriterRun run =
            runWriter({c.image, c.device.loop.path()}, {}, {PV_WRITER, {c.environment}});
        // Compares only as many characters as the case gives, since some messages go on after
        // that. A shorter message is simply unequal.
        EXPECT_EQ(run.lastError().substr(0, c.error.size()), c.error) << c.what;
        EXPECT_EQ(run.exitStatus, 1) << c.what;
        EXPECT_TRUE(c.device.loop.read(untouched.size()) == untouched)
            << c.what << ": nothing is written";
    }
}

// A writer installation of its own, in a root-owned folder of the build tree: the writer and
// images/ with the sample image and its size file, for each case to spoil in its own way.
class Installation {
public:
    Installation() {
        // An array, not a pointer to the literal, because mkdtemp writes the final name over the
        // X's.
        char folder[] = PV_WRITER_SCRATCH "/installation-XXXXXX";
        // On failure folder_ stays empty, which tells the destructor that there is nothing to
        // remove.
        if (!mkdtemp(folder)) return;
        folder_ = fs::canonical(folder);
        fs::create_directory(images());
        // mkdtemp creates the folder with mode 0700, which would shut out the asking user. The
        // modes are set outright so that the umask has no say in them.
        chmod(folder_.c_str(), 0755);
        chmod(images().c_str(), 0755);
        fs::copy_file(PV_WRITER, writer());
        fs::copy_file(ownImage, image());
        fs::copy_file(ownImage + ".size", image() + ".size");
    }
    ~Installation() {
        // The overload with an error code does not throw, as a destructor must not.
        std::error_code ec;
        if (!folder_.empty()) fs::remove_all(folder_, ec);
    }
    std::string folder() const { return folder_; }
    std::string writer() const { return folder_ / "pv-writer"; }
    std::string images() const { return folder_ / "images"; }
    std::string image() const { return images() + "/uefi_exfat.img.gz"; }

private:
    fs::path folder_;
};

TEST(WriterForAnotherUser, TakesFromItsImagesFolderOnlyWhatIsSafeToRead) {
    SKIP_WITHOUT_LOOP_DEVICES();
    struct Case {
        const char* what;
        std::function<std::string(const Installation&)> spoil; // gives the image to name
        std::string error;                                     // empty: written
    } cases[] = {
        {"nothing spoilt", [](const Installation& i) { return i.image(); }, ""},
        {"an image as a link",
         [](const Installation& i) {
             // The link leads to the good image in the same folder, so being a link is all that
             // can be wrong with it.
             fs::create_symlink(i.image(), i.images() + "/link.img.gz");
             return i.images() + "/link.img.gz";
         },
         "The image cannot be opened: Too many levels of symbolic links."},
        {"an image in a folder below",
         [](const Installation& i) {
             fs::create_directory(i.images() + "/below");
             fs::copy_file(i.image(), i.images() + "/below/x.img.gz");
             return i.images() + "/below/x.img.gz";
         },
         "Only Penvale Flasher's own images are written for another user"},
        {"an images folder that is a link",
         [](const Installation& i) {
             // The real folder moves aside first to free its name. The image's path still resolves
             // afterwards, now through the link.
             fs::rename(i.images(), i.images() + ".real");
             fs::create_directory_symlink(i.images() + ".real", i.images());
             return i.image();
         },
         "Penvale Flasher's images folder"},
        {"an images folder others may write",
         [](const Installation& i) {
             // Write permission for the group alone is enough to be refused.
             chmod(i.images().c_str(), 0775);
             return i.image();
         },
         "Penvale Flasher's images folder"},
        {"an images folder others may add to, sticky as /tmp is",
         [](const Installation& i) {
             // The sticky bit keeps users from removing or renaming each other's files, but anyone
             // can still add one.
             chmod(i.images().c_str(), 01777);
             return i.image();
         },
         "Penvale Flasher's images folder"},
        {"a folder on the way that is root's and sticky, as /tmp is",
         [](const Installation& i) {
             // The same mode is accepted one level up: there the sticky bit stops others from
             // renaming or replacing root's images folder.
             chmod(i.folder().c_str(), 01777);
             return i.image();
         },
         ""},
        {"an image only root may read",
         [](const Installation& i) {
             // Root could still read this file, so the refusal has to come from checking the
             // asking user's rights.
             chmod(i.image().c_str(), 0600);
             return i.image();
         },
         "The image cannot be read by the user who asked for the write."},
        {"a size file only root may read",
         [](const Installation& i) {
             chmod((i.image() + ".size").c_str(), 0600);
             return i.image();
         },
         "The image's size file cannot be read by the user who asked for the write."},
    };
    for (const Case& c : cases) {
        Installation installation;
        PaintedLoop theirs(user);
        ASSERT_TRUE(theirs.ok) << c.what;
        const std::string image = c.spoil(installation);
        // Runs the copied writer, not PV_WRITER, so that the images folder beside it is the one
        // the case has spoilt.
        const WriterRun run =
            runWriter({image, theirs.loop.path()}, {}, {installation.writer(), {asUser}});
        if (c.error.empty()) {
            EXPECT_EQ(run.exitStatus, 0) << c.what << ": " << run.lastError();
            continue;
        }
        EXPECT_EQ(run.lastError().substr(0, c.error.size()), c.error) << c.what;
        EXPECT_EQ(run.exitStatus, 1) << c.what;
        EXPECT_TRUE(theirs.loop.read(untouched.size()) == untouched) << c.what;
    }
}

} // namespace
