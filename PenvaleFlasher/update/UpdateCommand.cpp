// "--check-update" and "--fetch-update": the update check (and the fetch) printed for a person
// or a script, on a QCoreApplication.
#include "update/Updater.h"

#include "common/ServerAddress.h"
#include "common/Settings.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QNetworkAccessManager>

#include <algorithm>
#include <cstdio>
#include <mutex>

using namespace Qt::StringLiterals;

namespace Updater {

namespace {

void say(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
}

void complain(const QString& line) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
}

void printHeader() {
    say(u"platform: "_s + platform());
    say(u"channel:  "_s + channel());
    say(u"version:  "_s + currentVersion());
    say(u"server:   "_s + serverAddress());
    say(u"key:      "_s + publicKeyHex().left(16) + u"..."_s +
        (hasPublicKey() ? QString() : u"  (PLACEHOLDER, nothing will verify)"_s));
    std::fflush(stdout);
}

void printOffer(const UpdateInfo& info) {
    say(u"\nupdate available: "_s + info.version +
        (info.mandatory ? u"  (mandatory)"_s : QString()));
    say(u"url:      "_s + info.url);
    say(u"size:     "_s + QString::number(info.size) + u" bytes"_s);
    say(u"sha256:   "_s + info.sha256);
    if (!info.notes.isEmpty()) say(u"\n"_s + info.notes);
}

// Prints each tenth of the way once, in order, whichever thread reports it: a report rarely
// falls on a tenth exactly, so every tenth it has passed is printed.
class Percentages {
public:
    void report(double fraction) {
        const int tenths = int(std::clamp(fraction, 0.0, 1.0) * 10);
        std::lock_guard lock(mutex_);
        for (; next_ <= tenths; ++next_) std::printf("  %d%%\n", next_ * 10);
        std::fflush(stdout);
    }

private:
    std::mutex mutex_;
    int next_ = 1;
};

QCoro::Task<int> run(Command command, Settings& settings, QNetworkAccessManager& network) {
    printHeader();
    const UpdateCheck result = co_await check(settings, network);
    if (result.isUpToDate()) {
        say(u"\nup to date"_s);
        co_return 0;
    }
    if (const QString* failure = result.failure()) {
        complain(*failure);
        co_return 1;
    }
    const UpdateInfo& info = *result.info();
    printOffer(info);
    if (command == Command::check) co_return 0;
    if (updatedBySystem()) {
        say(u"\n"_s + systemUpdatesText(info.version));
        co_return 0;
    }

    say(u"\nfetching and verifying..."_s);
    std::fflush(stdout);
    Percentages percentages;
    // A named task: GCC 12 destroys some temporaries of a co_await expression twice.
    QCoro::Task<Downloaded> fetching =
        download(info, [&percentages](double f) { percentages.report(f); });
    const Downloaded got = co_await std::move(fetching);
    if (const auto* failure = std::get_if<UpdateFailure>(&got)) {
        complain(u"REFUSED: "_s + failure->message);
        co_return 1;
    }
    say(u"verified: "_s + std::get<QString>(got));
    say(u"size, SHA-256 and Ed25519 signature all passed."_s);
    co_return 0;
}

} // namespace

int runCommandLine(Command command) {
    // The part of the application's world this mode needs: the user's settings (the check
    // records when it was made) and a network of its own.
    Settings settings;
    QNetworkAccessManager network;
    int status = 1;
    auto task = [&]() -> QCoro::Task<> {
        status = co_await run(command, settings, network);
        QCoreApplication::exit(0);
    };
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { task(); }, Qt::QueuedConnection);
    QCoreApplication::exec();
    std::fflush(stdout);
    return status;
}

} // namespace Updater
