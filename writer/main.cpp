// pv-writer IMAGE DEVICE: writes a gzip-compressed disk image onto a whole disk and proves it by
// reading it back. It runs as the administrator, started by the application through the
// system's elevation tool, and reports on standard output (see Report.h).
//
// Exit statuses: 0 written and verified, 1 failed (after an "ERR" line), 2 wrong arguments,
// 3 the parent went away. 126 and 127 are never used: the elevation tool reports its own
// refusals with them, and it hands on the writer's status unchanged.
#include "Inflater.h"
#include "Pipeline.h"
#include "RegularFile.h"
#include "Report.h"
#include "Target.h"
#include "TotalSize.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum Exit { written = 0, failed = 1, usage = 2, orphaned = 3 };

// With 0, 1 or 2 closed at the start, the image or the device would be opened onto it.
void keepStandardStreamsOpen() {
    for (int fd = 0; fd < 3; fd++)
        if (fcntl(fd, F_GETFD) < 0) ::open("/dev/null", O_RDWR);
}

// Sends "P" lines a few times a second, and one when the last byte is on the drive; then "V"
// lines as often while the drive is read back.
class ProgressReports {
public:
    ProgressReports(const TotalSize& total, const Inflater& image, Stop& stop)
        : total_(total)
        , image_(image)
        , stop_(stop) {}

    void wrote(uint64_t written) {
        if (due()) Report::progress(written, total_.report(written, image_.consumed()));
    }

    void finished(uint64_t written) { Report::progress(written, written); }

    void checked(uint64_t checked, uint64_t written) {
        if (due() || checked == written) Report::checked(checked, written);
    }

private:
    // A quarter of a second since the last report; also notices a reader that went away.
    bool due() {
        const auto now = std::chrono::steady_clock::now();
        if (now - last_ < std::chrono::milliseconds(250)) return false;
        last_ = now;
        if (!Report::listening()) stop_.parentGone();
        return true;
    }

    const TotalSize& total_;
    const Inflater& image_;
    Stop& stop_;
    std::chrono::steady_clock::time_point last_{};
};

Exit failWith(const std::string& message) {
    Report::error(message);
    return failed;
}

Exit outcome(const Stop& stop) {
    if (stop.why() == Stop::Why::parentGone || !Report::listening()) return orphaned;
    return failWith(stop.message());
}

Exit run(const std::string& imagePath, const std::string& devicePath, Stop& stop) {
    const int imageFd = openRegularFile(imagePath);
    struct stat image {};
    if (imageFd < 0 && errno == ENXIO) return failWith("The image is not a file.");
    if (imageFd < 0)
        return failWith("The image cannot be opened: " + std::string(strerror(errno)) + ".");
    if (fstat(imageFd, &image) != 0) return failWith("The image is not a file.");
    uint8_t magic[2] = {};
    if (pread(imageFd, magic, 2, 0) != 2 || magic[0] != 0x1f || magic[1] != 0x8b)
        return failWith("The image is not a gzip file.");
    posix_fadvise(imageFd, 0, 0, POSIX_FADV_SEQUENTIAL);
    const TotalSize total = TotalSize::of(imagePath, imageFd);

    Target target;
    std::string why;
    if (!target.open(devicePath, image.st_dev, why)) return failWith(why);
    if (total.atLeast() > target.size())
        return failWith("The image (" + std::to_string(total.atLeast() / 1048576) +
                        " MB) is larger than the drive (" +
                        std::to_string(target.size() / 1048576) + " MB).");
    if (stop.stopped()) return outcome(stop);

    const auto inflater = makeInflater(imageFd);
    ProgressReports reports(total, *inflater, stop);
    WriteResult result;
    if (!writeImage(
            *inflater, target, stop, [&](uint64_t n) { reports.wrote(n); }, result))
        return outcome(stop);
    if (int err = target.flush()) return failWith(writeFailure(err, result.written));
    reports.finished(result.written);

    uint8_t onDrive[32];
    const auto onChecked = [&](uint64_t n) { reports.checked(n, result.written); };
    if (!readBack(target, result.written, stop, onChecked, onDrive)) return outcome(stop);
    if (std::memcmp(onDrive, result.sha256, 32) != 0)
        return failWith("Verification failed: the drive did not keep what was written. It may "
                        "be damaged or smaller than it claims.");
    if (!Report::listening()) return orphaned;
    Report::done();
    return written;
}

} // namespace

int main(int argc, char* argv[]) {
    keepStandardStreamsOpen();
    std::signal(SIGPIPE, SIG_IGN); // a vanished reader shows as a failed write instead
    Report::hello();
    if (argc != 3) {
        Report::error("usage: pv-writer IMAGE DEVICE");
        return usage;
    }
    // Never destroyed: the watching thread may still use it while the process ends.
    static Stop* const stop = new Stop;
    watchParent(*stop);
    return run(argv[1], argv[2], *stop);
}
