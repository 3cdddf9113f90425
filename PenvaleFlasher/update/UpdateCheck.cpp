// The update check: one GET of the update server, and the reading of its answer.
#include "update/Updater.h"

#include "common/ServerAddress.h"
#include "common/Settings.h"
#include "platform/Http.h"
#include "update/UpdateMessage.h"
#include "update/UpdaterInternal.h"

#include <QCoroNetworkReply>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace Updater {

namespace {

struct Texts {
    Q_DECLARE_TR_FUNCTIONS(Updater)
};

QString unreachable() {
    return Texts::tr(
        "Could not reach the update server. That is usually the connection, not this app.");
}

// An answer longer than this is not the small object the server sends.
constexpr qint64 answerLimit = 64 * 1024;
constexpr int answerSeconds = 30;

// The address of the check, or none when the base address gives no HTTP address.
std::optional<QUrl> checkAddress() {
    QUrl url(serverAddress() + u"/api/v1/update/check"_s, QUrl::StrictMode);
    // Only HTTP is asked: a file: or relative address would read something that is no server.
    if (!Http::isServerAddress(url)) return std::nullopt;
    QUrlQuery query;
    query.setQueryItems(
        {{u"platform"_s, platform()}, {u"channel"_s, channel()}, {u"version"_s, currentVersion()}});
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
    const QString base = serverAddress();
    return !base.isEmpty() && url.startsWith(base + u'/');
}

UpdateCheck interpret(const QByteArray& body, Settings& settings) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return UpdateCheck::failed(detail::nonsenseAnswer());
    const QJsonObject answer = doc.object();

    // An object without a version is the server's way of saying nothing is on offer.
    const QString version = text(answer, "version").trimmed();
    if (version.isEmpty() || UpdateMessage::compareVersions(version, currentVersion()) <= 0) {
        settings.setUpdateLastChecked(QDateTime::currentDateTime());
        return UpdateCheck::upToDate();
    }

    UpdateInfo info;
    info.version = version;
    info.notes = text(answer, "notes");
    info.url = text(answer, "url");
    info.filename = text(answer, "filename", u"PenvaleFlasher-"_s + version + u".zip"_s);
    info.size = wholeNumber(answer.value("size"_L1));
    info.sha256 = text(answer, "sha256").toLower();
    info.signature = text(answer, "signature").toLower();
    info.mandatory = flag(answer.value("mandatory"_L1));

    if (info.size < 1 || info.sha256.size() != 64 || info.signature.size() != 128 ||
        !detail::downloadAddress(QUrl(info.url, QUrl::StrictMode)) || !detail::safeVersion(version))
        return UpdateCheck::failed(detail::nonsenseAnswer());

    settings.setUpdateLastChecked(QDateTime::currentDateTime());
    return UpdateCheck::available(std::move(info));
}

} // namespace

bool detail::safeVersion(const QString& version) {
    // A line feed inside the version would make the signed message say something else; the
    // banner shows it, where a direction override would show it reordered and markup could be
    // taken for formatting. No real version needs any of them.
    const auto unsafe = [](QChar c) {
        const char16_t u = c.unicode();
        return c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
               c == QChar::ParagraphSeparator || (u >= 0x202a && u <= 0x202e) ||
               (u >= 0x2066 && u <= 0x2069) || u == u'<' || u == u'>' || u == u'&' || u == u'/' ||
               u == u'\\';
    };
    return version.size() <= 64 && std::none_of(version.begin(), version.end(), unsafe) &&
           version != u"." && version != u"..";
}

bool detail::downloadAddress(const QUrl& url) {
    if (!Http::isServerAddress(url)) return false;
    return url.scheme() == u"https" || onBaseAddress(url.toString(QUrl::FullyEncoded));
}

QString detail::nonsenseAnswer() {
    return Texts::tr("The update server's answer did not make sense, so nothing was downloaded.");
}

QCoro::Task<UpdateCheck> check(Settings& settings, Http::Client network) {
    const std::optional<QUrl> url = checkAddress();
    if (!url) co_return UpdateCheck::failed(unreachable());

    QNetworkRequest request(*url);
    request.setTransferTimeout(answerSeconds * 1000);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    const Http::Reply reply(network.manager().get(request));
    bool tooLong = false;
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                     [&tooLong, r = reply.get()](qint64 received, qint64) {
                         if (received <= answerLimit || tooLong) return;
                         tooLong = true;
                         r->abort();
                     });
    co_await reply.get();

    if (tooLong) co_return UpdateCheck::failed(detail::nonsenseAnswer());
    if (Http::transferFailed(reply->error())) co_return UpdateCheck::failed(unreachable());
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int code = status.isValid() ? status.toInt() : 0;
    if (code < 200 || code > 299)
        co_return UpdateCheck::failed(
            Texts::tr("The update server answered with an error (%1). Try again later.").arg(code));
    const QByteArray body = reply->read(answerLimit + 1);
    if (body.size() > answerLimit) co_return UpdateCheck::failed(detail::nonsenseAnswer());
    co_return interpret(body, settings);
}

} // namespace Updater
