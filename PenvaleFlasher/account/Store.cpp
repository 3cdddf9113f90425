/*
 * Keeps one session token in the desktop keyring, with a text file as a second place to read from.
 * token() turns to the file when the keyring read fails; setToken() changes the keyring item, then
 * removes the file. Both hand a local job to run(), which suspends until it finishes.
 */
#include "account/Store.h"

#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QStringDecoder>

#include <qt6keychain/keychain.h>

namespace {

// The item's names in the keyring: the service is the application, the key the session.
const QString service = QStringLiteral("PenvaleFlasher");
const QString key = QStringLiteral("session-token");

std::optional<QString> readFallback() {
    QFile file(Store::fallbackTokenFile());
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(file.readAll());
    if (utf8.hasError()) return std::nullopt;
    return text;
}

template <typename Job>
QCoro::Task<> run(Job& job) {
    // QtKeychain jobs delete themselves by default; these are the caller's locals, and token()
    // still reads the result afterwards.
    job.setAutoDelete(false);
    job.setKey(key);
    job.start(); // QtKeychain starts the job from the event loop, after we are waiting
    co_await qCoro(&job, &QKeychain::Job::finished);
}

} // namespace

QString Store::supportFolder() {
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Penvale";
    QDir().mkpath(folder);
    return folder;
}

QString Store::fallbackTokenFile() {
    return supportFolder() + "/token.txt";
}

QCoro::Task<std::optional<QString>> Store::token() {
    QKeychain::ReadPasswordJob job(service);
    co_await run(job);
    std::optional<QString> text;
    if (job.error() == QKeychain::NoError)
        text = job.textData();
    else
        text = readFallback();
    if (!text) co_return std::nullopt;
    // A file holding "abc" and a line break gives "abc"; a blank one counts as no token.
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty()) co_return std::nullopt;
    co_return trimmed;
}

QCoro::Task<> Store::setToken(std::optional<QString> token) {
    if (token && !token->isEmpty()) {
        QKeychain::WritePasswordJob job(service);
        job.setTextData(*token);
        co_await run(job);
    } else {
        QKeychain::DeletePasswordJob job(service);
        co_await run(job);
    }
    // After a deletion token() would turn to this file, and a leftover would bring the session
    // back.
    QFile::remove(fallbackTokenFile());
}
