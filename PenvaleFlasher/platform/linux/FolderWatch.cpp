// Linux: inotify, read through a QSocketNotifier. Qt's own folder watcher reports entries coming
// and going but not data written into a file that already exists, which is most of what a
// writer's drive sees.
#include "platform/FolderWatch.h"

#include <QFile>
#include <QSocketNotifier>

#include <sys/inotify.h>
#include <unistd.h>

namespace Platform {

namespace {

constexpr uint32_t events = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_CREATE | IN_DELETE |
                            IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR;

class InotifyWatch final : public FolderWatch {
public:
    InotifyWatch(int fd, std::function<void()> changed)
        : fd_(fd)
        , changed_(std::move(changed))
        , notifier_(fd, QSocketNotifier::Read) {
        QObject::connect(&notifier_, &QSocketNotifier::activated, [this] { drain(); });
    }

    ~InotifyWatch() override {
        notifier_.setEnabled(false);
        ::close(fd_);
    }

private:
    void drain() {
        alignas(inotify_event) char buffer[4096];
        bool any = false;
        while (::read(fd_, buffer, sizeof buffer) > 0) any = true; // non-blocking: until empty
        if (any) changed_();
    }

    int fd_;
    std::function<void()> changed_;
    QSocketNotifier notifier_;
};

} // namespace

std::unique_ptr<FolderWatch> FolderWatch::open(const QString& folder,
                                               std::function<void()> changed) {
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return nullptr;
    if (::inotify_add_watch(fd, QFile::encodeName(folder).constData(), events) < 0) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<InotifyWatch>(fd, std::move(changed));
}

} // namespace Platform
