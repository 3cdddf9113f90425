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

struct Texts {
    Q_DECLARE_TR_FUNCTIONS(UpdateCommand)
};

void say(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
}

void complain(const QString& line) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
}

void printHeader() {
    say(Texts::tr("platform: %1").arg(platform()));
    say(Texts::tr("channel:  %1").arg(channel()));
    say(Texts::tr("version:  %1").arg(currentVersion()));
    say(Texts::tr("server:   %1").arg(serverAddress()));
    say((hasPublicKey() ? Texts::tr("key:      %1...")
                        : Texts::tr("key:      %1...  (PLACEHOLDER, nothing will verify)"))
            .arg(publicKeyHex().left(16)));
    std::fflush(stdout);
}

void printOffer(const UpdateInfo& info) {
    say((info.mandatory ? Texts::tr("\nupdate available: %1  (mandatory)")
                        : Texts::tr("\nupdate available: %1"))
            .arg(info.version));
    say(Texts::tr("url:      %1").arg(info.url));
    say(Texts::tr("size:     %1 bytes").arg(info.size));
    say(Texts::tr("sha256:   %1").arg(info.sha256));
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
        say(Texts::tr("\nup to date"));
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

    say(Texts::tr("\nfetching and verifying..."));
    std::fflush(stdout);
    Percentages percentages;
    // A named task: GCC 12 destroys some temporaries of a co_await expression twice.
    QCoro::Task<Downloaded> fetching =
        download(info, [&percentages](double f) { percentages.report(f); });
    const Downloaded got = co_await std::move(fetching);
    if (const auto* failure = std::get_if<UpdateFailure>(&got)) {
        complain(Texts::tr("REFUSED: %1").arg(failure->message));
        co_return 1;
    }
    say(Texts::tr("verified: %1").arg(std::get<QString>(got)));
    say(Texts::tr("size, SHA-256 and Ed25519 signature all passed."));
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
