#include "account/SessionTokenStore.h"

#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QStringDecoder>

#include <qt6keychain/keychain.h>

using namespace Qt::StringLiterals;

namespace {

// The item's names in the keyring: the service is the application, the key the session.
const QString service = u"PenvaleFlasher"_s;
const QString key = u"session-token"_s;

// The session of this run, while the keyring would not keep it. Like the keyring it belongs
// to the process, not to one model: the Account tab signs in, the Statistics tab publishes.
std::optional<QString>& runToken() {
    static std::optional<QString> token;
    return token;
}

std::optional<QString> readFallback() {
    QFile file(SessionTokenStore::fallbackTokenFile());
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(file.readAll());
    if (utf8.hasError()) return std::nullopt;
    return text;
}

template <typename Job>
QCoro::Task<> run(Job& job) {
    job.setAutoDelete(false);
    job.setKey(key);
    job.start(); // QtKeychain starts the job from the event loop, after we are waiting
    co_await qCoro(&job, &QKeychain::Job::finished);
}

} // namespace

QString SessionTokenStore::supportFolder() {
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/Penvale"_s;
    QDir().mkpath(folder);
    return folder;
}

QString SessionTokenStore::fallbackTokenFile() {
    return supportFolder() + u"/token.txt"_s;
}

QCoro::Task<std::optional<QString>> SessionTokenStore::token() {
    if (runToken()) co_return runToken();
    QKeychain::ReadPasswordJob job(service);
    co_await run(job);
    std::optional<QString> text;
    if (job.error() == QKeychain::NoError)
        text = job.textData();
    else
        text = readFallback();
    if (!text) co_return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty()) co_return std::nullopt;
    co_return trimmed;
}

QCoro::Task<bool> SessionTokenStore::setToken(std::optional<QString> token) {
    runToken().reset();
    bool lasting = true;
    if (token && !token->isEmpty()) {
        QKeychain::WritePasswordJob job(service);
        job.setTextData(*token);
        co_await run(job);
        lasting = job.error() == QKeychain::NoError;
        if (!lasting) runToken() = token->trimmed();
    } else {
        QKeychain::DeletePasswordJob job(service);
        co_await run(job);
    }
    QFile::remove(fallbackTokenFile());
    co_return lasting;
}
