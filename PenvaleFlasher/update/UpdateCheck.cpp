// The update check: one GET of the update server, and the reading of its answer.
#include "update/Updater.h"

#include "account/CloudClient.h"
#include "update/Update.h"
#include "update/UpdaterInternal.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QUrl>
#include <QUrlQuery>

#include <cmath>
#include <limits>
#include <memory>

#ifndef PV_APP_VERSION
#error "PV_APP_VERSION must name the version this build is made as"
#endif

namespace Updater {

namespace {

const QString unreachable = QStringLiteral(
    "Could not reach the update server. That is usually the connection, not this app.");
const QString nonsense =
    QStringLiteral("The update server's answer did not make sense, so nothing was downloaded.");

// The check's manager, kept here (no longer the account client's) until the application
// object hands the check its own.
QNetworkAccessManager& network() {
    static QPointer<QNetworkAccessManager> shared;
    if (!shared) shared = new QNetworkAccessManager(QCoreApplication::instance());
    return *shared;
}

// An answer longer than this is not the small object the server sends.
constexpr qint64 answerLimit = 64 * 1024;

QString environment(const char* name) {
    return qEnvironmentVariableIsEmpty(name) ? QString() : qEnvironmentVariable(name);
}

struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

// No complete HTTP answer arrived: no connection, a time-out, a refused certificate.
bool transferFailed(QNetworkReply::NetworkError error) {
    return error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

// The address of the check, or none when the base address gives no HTTP address.
std::optional<QUrl> checkAddress() {
    QUrl url(CloudClient::baseURL() + "/api/v1/update/check", QUrl::StrictMode);
    // Only HTTP is asked: a file: or relative address would read something that is no server.
    if (!url.isValid() || url.host().isEmpty() ||
        (url.scheme() != u"https" && url.scheme() != u"http"))
        return std::nullopt;
    QUrlQuery query;
    query.setQueryItems(
        {{"platform", platform()}, {"channel", channel()}, {"version", currentVersion()}});
    url.setQuery(query);
    return url;
}

int64_t wholeNumber(const QJsonValue& value) {
    if (!value.isDouble()) return 0;
    const double d = std::trunc(value.toDouble());
    // The cast of an out-of-range double is undefined; such a size is absurd anyway.
    if (d >= 0x1p63) return std::numeric_limits<int64_t>::max();
    if (d < -0x1p63) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(d);
}

QString text(const QJsonObject& object, const char* member, const QString& fallback = {}) {
    const QJsonValue value = object.value(QLatin1String(member));
    return value.isString() ? value.toString() : fallback;
}

bool flag(const QJsonValue& value) {
    if (value.isBool()) return value.toBool();
    return value.isDouble() && value.toDouble() != 0;
}

bool onBaseAddress(const QString& url) {
    // The base address must end where the path begins: "http://127.0.0.1:8750" is no prefix of
    // "http://127.0.0.1:87501/..." or of "http://127.0.0.1:8750.example/...".
    const QString base = CloudClient::baseURL();
    return !base.isEmpty() && url.startsWith(base + "/");
}

UpdateCheck interpret(const QByteArray& body) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return UpdateCheck::failed(nonsense);
    const QJsonObject answer = doc.object();

    // An object without a version is the server's way of saying nothing is on offer.
    const QString version = text(answer, "version").trimmed();
    if (version.isEmpty() || Update::compare(version, currentVersion()) <= 0) {
        setLastChecked(QDateTime::currentDateTime());
        return UpdateCheck::upToDate();
    }

    UpdateInfo info;
    info.version = version;
    info.notes = text(answer, "notes");
    info.url = text(answer, "url");
    info.filename = text(answer, "filename", "PenvaleFlasher-" + version + ".zip");
    info.size = wholeNumber(answer.value("size"));
    info.sha256 = text(answer, "sha256").toLower();
    info.signature = text(answer, "signature").toLower();
    info.mandatory = flag(answer.value("mandatory"));

    if (info.size < 1 || info.sha256.size() != 64 || info.signature.size() != 128)
        return UpdateCheck::failed(nonsense);
    if (!info.url.startsWith("https://") && !onBaseAddress(info.url))
        return UpdateCheck::failed(nonsense);
    if (!detail::safeVersion(version)) return UpdateCheck::failed(nonsense);

    setLastChecked(QDateTime::currentDateTime());
    return UpdateCheck::available(std::move(info));
}

} // namespace

bool detail::safeVersion(const QString& version) {
    return !version.contains(u'/') && !version.contains(u'\\') && !version.contains(QChar(0)) &&
           version != u"." && version != u"..";
}

QString currentVersion() {
    QString version = environment("PV_VERSION");
    if (version.isEmpty()) version = QStringLiteral(PV_APP_VERSION);
    return version.isEmpty() ? QStringLiteral("0.0.0") : version;
}

QString channel() {
    const QString value = environment("PV_UPDATE_CHANNEL");
    return value.isEmpty() ? QStringLiteral("stable") : value;
}

QString platform() {
    return QStringLiteral("linux");
}

std::optional<QDateTime> lastChecked() {
    const QVariant stored = detail::Defaults().value("updateLastChecked");
    if (stored.typeId() != QMetaType::QDateTime) return std::nullopt;
    return stored.toDateTime();
}

void setLastChecked(const std::optional<QDateTime>& when) {
    detail::Defaults defaults;
    if (when)
        defaults.setValue("updateLastChecked", *when);
    else
        defaults.remove("updateLastChecked");
}

QCoro::Task<UpdateCheck> check() {
    const std::optional<QUrl> url = checkAddress();
    if (!url) co_return UpdateCheck::failed(unreachable);

    QNetworkRequest request(*url);
    request.setTransferTimeout(30'000);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    std::unique_ptr<QNetworkReply, DeleteLater> reply(network().get(request));
    bool tooLong = false;
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                     [&tooLong, r = reply.get()](qint64 received, qint64) {
                         if (received <= answerLimit || tooLong) return;
                         tooLong = true;
                         r->abort();
                     });
    co_await reply.get();

    if (tooLong) co_return UpdateCheck::failed(nonsense);
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (transferFailed(reply->error())) co_return UpdateCheck::failed(unreachable);
    const int code = status.isValid() ? status.toInt() : 0;
    if (code < 200 || code > 299)
        co_return UpdateCheck::failed(
            QStringLiteral("The update server answered with an error (%1). Try again later.")
                .arg(code));
    const QByteArray body = reply->read(answerLimit + 1);
    if (body.size() > answerLimit) co_return UpdateCheck::failed(nonsense);
    co_return interpret(body);
}

} // namespace Updater
