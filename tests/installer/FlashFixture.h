// A flash model wired to stand-ins: a recorder that answers alerts, a drive list set by the
// test, a resource folder of its own, and a launch that plays back a writer's report lines.
#pragma once

#include "common/Workers.h"
#include "installer/FlashModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>

#include <deque>
#include <memory>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

class RecordingAlerts : public Alerts {
public:
    int show(const Alert& alert) override {
        shown.push_back(alert);
        if (answers.empty()) return static_cast<int>(alert.buttons.size()) - 1; // the last button
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::vector<Alert> shown;
    std::deque<int> answers;
};

// The writer's side of a launch: a status and, for status 0, the lines its channel carries.
struct ScriptedLaunch {
    int32_t status = 0;
    bool channel = true;
    QByteArray output;

    // What the model passed, recorded on the background task.
    QMutex mutex;
    QStringList calls;

    // Released once per launch; with hold, the launch then waits for a release of resume.
    QSemaphore launched;
    bool hold = false;
    QSemaphore resume;

    // With a pause, the lines arrive one at a time, this far apart, as a writer's reports do.
    int pauseMs = 0;
    std::thread feeder;

    ~ScriptedLaunch() {
        if (feeder.joinable()) feeder.join();
    }
};

// Disks as the test's functions give them.
class FakeDisks : public DiskProvider {
public:
    std::function<QList<USBDrive>()> scan;
    std::function<bool(const QString& wholeDisk)> unmount;

    QList<USBDrive> externalDrives() const override { return scan(); }
    bool unmountDisk(const QString& wholeDisk) const override { return unmount(wholeDisk); }
};

inline FILE* channelWith(const QByteArray& bytes) {
    FILE* f = std::tmpfile();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), f);
    std::rewind(f);
    return f;
}

// A channel fed one line per pause from a thread of the script's, like a writer at work. A
// reader that stops early only makes the sends fail (no SIGPIPE).
inline FILE* pacedChannel(ScriptedLaunch& script) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return nullptr;
    if (script.feeder.joinable()) script.feeder.join();
    QList<QByteArray> lines = script.output.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    script.feeder = std::thread([lines, pause = script.pauseMs, fd = ends[1]] {
        for (const QByteArray& line : lines) {
            QThread::msleep(static_cast<unsigned long>(pause));
            const QByteArray sent = line + '\n';
            if (send(fd, sent.constData(), static_cast<size_t>(sent.size()), MSG_NOSIGNAL) < 0)
                break;
        }
        close(fd);
    });
    return fdopen(ends[0], "r");
}

class FlashFixture {
public:
    FlashFixture()
        : launch(std::make_shared<ScriptedLaunch>())
        , unmounted(std::make_shared<QStringList>()) {
        makeResources({"uefi_fat32", "uefi_exfat", "bios_fat32", "bios_exfat"}, true);
        auto disks = std::make_shared<FakeDisks>();
        disks->scan = [this] { return scanned; };
        disks->unmount = [list = unmounted](const QString& disk) {
            *list << disk;
            return true;
        };
        system.disks = disks;
        system.launch = [script = launch](const char* tool, const char* a, const char* b,
                                          FILE** ch) {
            {
                QMutexLocker lock(&script->mutex);
                script->calls << QString::fromUtf8(tool) << QString::fromUtf8(a)
                              << QString::fromUtf8(b);
            }
            script->launched.release();
            if (script->hold) script->resume.acquire();
            if (script->status == 0 && script->channel)
                *ch = script->pauseMs > 0 ? pacedChannel(*script) : channelWith(script->output);
            return script->status;
        };
        system.resources = [this]() -> std::optional<QString> {
            if (noResources) return std::nullopt;
            return resources.path();
        };
        model = std::make_unique<FlashModel>(alerts, workers, system);
    }

    // Image files by name, and the writer when withWriter.
    void makeResources(std::initializer_list<const char*> images, bool withWriter) {
        QDir(resources.path()).removeRecursively();
        QDir().mkpath(resources.path() + QStringLiteral("/images"));
        for (const char* name : images)
            touch(QStringLiteral("images/%1.img.gz").arg(QLatin1String(name)));
        if (withWriter) touch(QStringLiteral("pv-writer"));
    }

    void touch(const QString& relative) {
        QFile file(resources.path() + u'/' + relative);
        file.open(QIODevice::WriteOnly);
    }

    // Turns the event loop until the write's outcome has been reported.
    bool waitForOutcome(int ms = 10000) {
        QElapsedTimer timer;
        timer.start();
        while (model->busy() && timer.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(2);
        }
        QCoreApplication::processEvents();
        return !model->busy();
    }

    // Every status the model showed, in order, while connected.
    void recordStatuses() {
        QObject::connect(model.get(), &ObservableModel::changed, [this] {
            if (statuses.isEmpty() || statuses.last() != model->status())
                statuses << model->status();
            progresses << model->progress();
        });
    }

    // First, so that it is the last to go: its end waits for the background task.
    Workers workers;
    RecordingAlerts alerts;
    QList<USBDrive> scanned;
    std::shared_ptr<ScriptedLaunch> launch;
    std::shared_ptr<QStringList> unmounted;
    QTemporaryDir resources;
    bool noResources = false;
    // The stand-ins the model was given, for a test that builds a model of its own.
    FlashModel::System system;
    std::unique_ptr<FlashModel> model;
    QStringList statuses;
    QList<double> progresses;
};
