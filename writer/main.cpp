// pv-writer IMAGE DEVICE: writes a gzip-compressed disk image onto a whole disk and proves it by
// reading it back. It runs as the administrator, started by the application through the
// system's elevation tool, and reports on standard output (see Report.h).
//
// Exit statuses: 0 written and verified, 1 failed (after an "ERR" line), 2 wrong arguments,
// 3 the parent went away. 126 and 127 are never used: the elevation tool reports its own
// refusals with them, and it hands on the writer's status unchanged.
#include "Caller.h"
#include "CapacityProbe.h"
#include "Confine.h"
#include "ImageFile.h"
#include "Inflater.h"
#include "Pipeline.h"
#include "Report.h"
#include "Target.h"
#include "TotalSize.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <thread>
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

    void probed(uint64_t done, uint64_t total) {
        if (due('C') || done == total) Report::probed(done, total);
    }

    void wrote(uint64_t written) {
        if (due('P')) Report::progress(written, total_.report(written, image_.consumed()));
    }

    void finished(uint64_t written) { Report::progress(written, written); }

    void checked(uint64_t checked, uint64_t written) {
        if (due('V') || checked == written) Report::checked(checked, written);
    }

private:
    // A quarter of a second since the last report, or the first of a stage; also notices a
    // reader that went away.
    bool due(char stage) {
        const auto now = std::chrono::steady_clock::now();
        if (stage == stage_ && now - last_ < std::chrono::milliseconds(250)) return false;
        stage_ = stage;
        last_ = now;
        if (!Report::listening()) stop_.parentGone();
        return true;
    }

    const TotalSize& total_;
    const Inflater& image_;
    Stop& stop_;
    std::chrono::steady_clock::time_point last_{};
    char stage_ = 0;
};

Exit failWith(const std::string& message) {
    Report::error(message);
    return failed;
}

// Once the first byte may be on the drive, whatever stops the write leaves it unbootable.
Exit failAfterTouching(const std::string& message) {
    return failWith(message + " The drive now holds part of an image and must be written again.");
}

const char parentGoneText[] =
    "pv-writer: standard input is at its end, so the program that started the writer has gone "
    "(the application holds it open for the whole write); stopping.\n";

// After the drive was touched: a drive that went away or changed size explains whatever
// failed (a read error, say) better than the failure itself.
Exit failOn(const Target& target, Target::Phase phase, const std::string& message) {
    std::string change = target.change(phase);
    // A drive that is pulled out fails its transfers a moment before the kernel takes it away
    // (longer on a busy machine): looked at again for up to a second.
    for (int i = 0; i < 10 && change.empty(); i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        change = target.change(phase);
    }
    return failAfterTouching(change.empty() ? message : change);
}

Exit outcome(const Stop& stop, const Target& target, Target::Phase phase) {
    if (stop.why() == Stop::Why::parentGone) std::fputs(parentGoneText, stderr);
    if (stop.why() == Stop::Why::parentGone || !Report::listening()) return orphaned;
    return failOn(target, phase, stop.message());
}

// Started by hand with its input already at end (from /dev/null, say), the writer would stop
// at once without a word; checked before anything else so that nothing is touched.
bool inputAtEnd() {
    pollfd in{STDIN_FILENO, POLLIN, 0};
    if (poll(&in, 1, 0) != 1) return false;
    char byte;
    return (in.revents & (POLLIN | POLLHUP)) != 0 && ::read(STDIN_FILENO, &byte, 1) == 0;
}

std::string tooLarge(uint64_t image, uint64_t drive) {
    const auto [imageSize, driveSize] = twoSizes(image, drive);
    return "The image (" + imageSize + ") is larger than the drive (" + driveSize + ").";
}

// Why the image cannot be written, found by inflating its first sector through a second open
// file of its own (so the write starts from the beginning): empty, or damaged that early.
std::string startProblem(int imageFd) {
    const std::string self = "/proc/self/fd/" + std::to_string(imageFd);
    const int fd = ::open(self.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    uint8_t sector[512];
    const auto inflater = makeInflater(fd);
    const ptrdiff_t n = inflater->fill(sector, sizeof sector);
    const std::string error = inflater->error();
    ::close(fd);
    if (n < 0) return "The image is damaged or incomplete: " + error + ".";
    if (n < ptrdiff_t(sizeof sector))
        return "The image is empty: it holds less than one 512-byte sector.";
    return {};
}

#ifdef PV_WRITER_CONFINEMENT_PROBE
// The tests' build only: tries what the confinement forbids, and says how it went in lines of
// "PROBE what result errno" before the write goes on.
void probeConfinement(const Confinement& confinement) {
    const auto tell = [](const std::string& line) {
        const std::string out = "PROBE " + line + "\n";
        if (::write(STDOUT_FILENO, out.data(), out.size()) < 0) {}
    };
    tell("landlock " + std::to_string(confinement.landlockAbi) + " filtered " +
         std::to_string(confinement.filtered));
    const int fd = ::open("/etc/passwd", O_RDONLY | O_CLOEXEC);
    tell("open " + std::to_string(fd) + " " + std::to_string(fd < 0 ? errno : 0));
    char* const argv[] = {const_cast<char*>("/bin/true"), nullptr};
    const int exec = execve(argv[0], argv, environ);
    tell("execve " + std::to_string(exec) + " " + std::to_string(errno));
}
#endif

// Once the image and the drive are open: the writer gives up everything else (see Confine.h).
// It is a second guard behind the checks, so where the kernel cannot give it the write goes on.
void confineSelf() {
    const Confinement confinement = confine();
    if (!confinement.problem.empty())
        std::fprintf(stderr, "pv-writer: not fully confined (%s); writing all the same.\n",
                     confinement.problem.c_str());
#ifdef PV_WRITER_CONFINEMENT_PROBE
    probeConfinement(confinement);
#endif
}

// A size as drives are sold: decimal gigabytes (megabytes below one).
std::string soldSize(uint64_t bytes) {
    char text[32];
    if (bytes >= 1000000000)
        std::snprintf(text, sizeof text, "%.1f GB", double(bytes) / 1e9);
    else
        std::snprintf(text, sizeof text, "%llu MB",
                      static_cast<unsigned long long>(bytes / 1000000));
    std::string out = text;
    if (const auto dot = out.find(".0 "); dot != std::string::npos) out.erase(dot, 2);
    return out;
}

// Refuses a drive that keeps less than it claims before the image is trusted to it. Nothing
// when it is sound; otherwise how the write ends.
std::optional<Exit> probeCapacity(Target& target, Stop& stop, ProgressReports& reports,
                                  const CapacityProbe::Nonce& nonce) {
    const CapacityProbe::Io io{
        [&](const uint8_t* data, uint64_t length, uint64_t at) {
            return target.write(data, size_t(length), at);
        },
        [&] { return target.settle(); },
        [&](uint8_t* data, uint64_t length, uint64_t at) {
            return target.read(data, size_t(length), at);
        },
    };
    using Kind = CapacityProbe::Result::Kind;
    const auto result = CapacityProbe::probe(target.size(), io, nonce, [&](uint64_t n, uint64_t t) {
        reports.probed(n, t);
        return !stop.stopped();
    });
    switch (result.kind) {
    case Kind::sound:
        return std::nullopt;
    case Kind::stopped:
        return outcome(stop, target, Target::Phase::writing);
    case Kind::failed:
        return failOn(target, Target::Phase::writing,
                      result.writing ? writeFailure(result.error, result.at)
                                     : readFailure(result.error, result.at));
    case Kind::counterfeit:
        return failWith("This drive claims " + soldSize(target.size()) + " but keeps only about " +
                        soldSize(result.keeps) +
                        "; anything written past that is lost. It is counterfeit or failing: "
                        "use another drive.");
    }
    return std::nullopt;
}

Exit run(const std::string& imagePath, const std::string& devicePath, Stop& stop) {
    std::string why;
    const std::optional<uid_t> asker = askingUser(why);
    if (!why.empty()) return failWith(why);
    ImageFile imageFile;
    if (!imageFile.open(imagePath, asker, why)) return failWith(why);
    const int imageFd = imageFile.fd();
    struct stat image {};
    if (fstat(imageFd, &image) != 0) return failWith("The image is not a file.");
    uint8_t magic[2] = {};
    if (pread(imageFd, magic, 2, 0) != 2 || magic[0] != 0x1f || magic[1] != 0x8b)
        return failWith("The image is not a gzip file.");
    if (const std::string problem = startProblem(imageFd); !problem.empty())
        return failWith(problem);
    posix_fadvise(imageFd, 0, 0, POSIX_FADV_SEQUENTIAL);
    const TotalSize total = TotalSize::of(imageFile.sizeFd(), imageFd);

    Target target;
    if (!target.open(devicePath, image.st_dev, asker, why)) return failWith(why);
    if (total.atLeast() > target.size()) return failWith(tooLarge(total.atLeast(), target.size()));

    const auto inflater = makeInflater(imageFd);
    // The capacity probe's markers name this run: drawn before the confinement takes the call.
    CapacityProbe::Nonce nonce{};
    if (getrandom(nonce.data(), nonce.size(), 0) != ssize_t(nonce.size()))
        return failWith("The drive cannot be checked: no random numbers are available.");
    preparePipeline();
    confineSelf();      // the only thread yet, so every later one inherits it
    if (inputAtEnd()) { // the parent went away during the checks: nothing is written yet
        std::fputs(parentGoneText, stderr);
        return orphaned;
    }
    watchParent(stop);

    ProgressReports reports(total, *inflater, stop);
    if (const auto refused = probeCapacity(target, stop, reports, nonce)) return *refused;
    WriteResult result;
    if (!writeImage(
            *inflater, target, stop, [&](uint64_t n) { reports.wrote(n); }, result))
        return outcome(stop, target, Target::Phase::writing);
    if (int err = target.flush())
        return failOn(target, Target::Phase::writing, writeFailure(err, result.written));
    if (result.written < 512)
        return failAfterTouching("The image is empty: it holds less than one 512-byte sector.");
    reports.finished(result.written);

    const auto onChecked = [&](uint64_t n) { reports.checked(n, result.written); };
    if (!readBack(target, result, stop, onChecked))
        return outcome(stop, target, Target::Phase::checking);
    if (const std::string change = target.change(Target::Phase::checking); !change.empty())
        return failAfterTouching(change);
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
    if (inputAtEnd()) {
        std::fputs(parentGoneText, stderr);
        return orphaned;
    }
    // Never destroyed: the watching thread may still use it while the process ends.
    static Stop* const stop = new Stop;
    return run(argv[1], argv[2], *stop);
}
