// "--check-update" and "--fetch-update": the update check (and the fetch) printed for a person
// or a script, on a QCoreApplication.
#include "update/Updater.h"

#include "account/CloudClient.h"

#include <QCoreApplication>
#include <QCoroTask>

#include <cstdio>
#include <mutex>
#include <set>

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
    say("platform: " + platform());
    say("channel:  " + channel());
    say("version:  " + currentVersion());
    say("server:   " + CloudClient::baseURL());
    say("key:      " + publicKeyHex().left(16) + "..." +
        (hasPublicKey() ? QString() : QStringLiteral("  (PLACEHOLDER, nothing will verify)")));
    std::fflush(stdout);
}

void printOffer(const UpdateInfo& info) {
    say("\nupdate available: " + info.version + (info.mandatory ? "  (mandatory)" : ""));
    say("url:      " + info.url);
    say("size:     " + QString::number(info.size) + " bytes");
    say("sha256:   " + info.sha256);
    if (!info.notes.isEmpty()) say("\n" + info.notes);
}

// Prints each tenth of the way once, whichever thread reports it.
class Percentages {
public:
    void report(double fraction) {
        const int percent = int(fraction * 100);
        if (percent % 10 != 0) return;
        std::lock_guard lock(mutex_);
        if (!printed_.insert(percent).second) return;
        std::printf("  %d%%\n", percent);
        std::fflush(stdout);
    }

private:
    std::mutex mutex_;
    std::set<int> printed_;
};

QCoro::Task<int> run(bool fetch) {
    printHeader();
    const UpdateCheck result = co_await check();
    if (result.isUpToDate()) {
        say("\nup to date");
        co_return 0;
    }
    if (const QString* failure = result.failure()) {
        complain(*failure);
        co_return 1;
    }
    const UpdateInfo& info = *result.info();
    printOffer(info);
    if (!fetch) co_return 0;

    say("\nfetching and verifying...");
    std::fflush(stdout);
    Percentages percentages;
    // A named task: GCC 12 destroys some temporaries of a co_await expression twice.
    QCoro::Task<Downloaded> fetching =
        download(info, [&percentages](double f) { percentages.report(f); });
    const Downloaded got = co_await std::move(fetching);
    if (const auto* failure = std::get_if<UpdateFailure>(&got)) {
        complain("REFUSED: " + failure->message);
        co_return 1;
    }
    say("verified: " + std::get<QString>(got));
    say("size, SHA-256 and Ed25519 signature all passed.");
    co_return 0;
}

} // namespace

int runCommandLine(bool fetch) {
    int status = 1;
    auto task = [&]() -> QCoro::Task<> {
        status = co_await run(fetch);
        QCoreApplication::exit(0);
    };
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { task(); }, Qt::QueuedConnection);
    QCoreApplication::exec();
    std::fflush(stdout);
    return status;
}

} // namespace Updater
