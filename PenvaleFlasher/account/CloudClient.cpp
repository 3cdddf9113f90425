#include "account/CloudClient.h"

#include "account/JSON.h"
#include "account/Store.h"
#include "drives/Drive.h"
#include "pv_core.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QUrl>

#ifndef PV_DEFAULT_SERVER
#error "PV_DEFAULT_SERVER must name the production account server (a build setting)"
#endif

namespace {

QByteArray compact(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QString decodedUtf8(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    return utf8.hasError() ? QString() : text;
}

struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

// Errors below the content range mean no complete HTTP answer arrived: no connection, a
// time-out, a refused certificate, a proxy failure.
bool transferFailed(QNetworkReply::NetworkError error) {
    return error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

} // namespace

QCoro::Task<std::unique_ptr<CloudClient>> CloudClient::create() {
    std::unique_ptr<CloudClient> client(new CloudClient);
    client->token_ = co_await Store::token();
    co_return client;
}

QString CloudClient::baseURL() {
    QString base = qEnvironmentVariableIsSet("PV_SERVER") ? qEnvironmentVariable("PV_SERVER")
                                                          : QStringLiteral(PV_DEFAULT_SERVER);
    qsizetype begin = 0, end = base.size();
    while (begin < end && base[begin] == u'/') ++begin;
    while (end > begin && base[end - 1] == u'/') --end;
    return base.mid(begin, end - begin);
}

QNetworkAccessManager& CloudClient::network() {
    static QPointer<QNetworkAccessManager> shared;
    if (!shared) shared = new QNetworkAccessManager(QCoreApplication::instance());
    return *shared;
}

QCoro::Task<> CloudClient::setToken(std::optional<QString> token) {
    token_ = std::move(token);
    co_await Store::setToken(token_);
}

QString CloudClient::unreachable() const {
    return "Could not reach " + baseURL() + ".";
}

QCoro::Task<CloudClient::Reply> CloudClient::request(QByteArray method, QString path,
                                                     std::optional<QByteArray> body,
                                                     Headers headers) {
    const QUrl url(baseURL() + path, QUrl::StrictMode);
    // Only HTTP is spoken here: anything else (a relative address from an empty PV_SERVER,
    // a file: address) is no valid server address and nothing is sent.
    if (!url.isValid() || url.host().isEmpty() ||
        (url.scheme() != u"https" && url.scheme() != u"http"))
        co_return Reply{};

    QNetworkRequest req(url);
    req.setTransferTimeout(30'000);
    // The bearer token must never follow a redirect to another host.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     QNetworkRequest::SameOriginRedirectPolicy);
    if (body) req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    if (token_) req.setRawHeader("Authorization", "Bearer " + token_->toUtf8());
    for (const auto& [name, value] : headers) req.setRawHeader(name, value);

    QNetworkAccessManager& http = network();
    std::unique_ptr<QNetworkReply, DeleteLater> reply(
        method == "GET" ? http.get(req)
        : body          ? http.sendCustomRequest(req, method, *body)
                        : http.sendCustomRequest(req, method));
    co_await reply.get();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || transferFailed(reply->error())) co_return Reply{};
    const int code = status.toInt();
    co_return Reply{code >= 200 && code <= 299, code, decodedUtf8(reply->readAll())};
}

QCoro::Task<std::optional<QString>> CloudClient::signIn(QString email, QString password) {
    // Bodies are built before the co_await: GCC 12 cannot keep an initializer list's array
    // in a coroutine frame.
    const QByteArray body = compact({{"email", email}, {"password", password}});
    const Reply reply =
        co_await request(QByteArray("POST"), QStringLiteral("/api/v1/auth/login"), body);
    if (reply.ok) {
        // A success without a token still counts; the empty token erases the stored one.
        co_await setToken(JSON::field(reply.body, "token"));
        co_return std::nullopt;
    }
    const QString message = JSON::field(reply.body, "message");
    co_return message.isEmpty() ? unreachable() : message;
}

QCoro::Task<bool> CloudClient::signedIn() {
    if (!token_) co_return false;
    const Reply reply =
        co_await request(QByteArray("GET"), QStringLiteral("/api/v1/me"), std::nullopt);
    if (reply.status == 401) co_await setToken(std::nullopt);
    co_return reply.ok;
}

QCoro::Task<CloudClient::Registration> CloudClient::registerDrive(QString id, QString uploadKey,
                                                                  QString label) {
    const QByteArray body = compact({{"drive_id", id}, {"k_upload", uploadKey}, {"label", label}});
    const Reply reply =
        co_await request(QByteArray("POST"), QStringLiteral("/api/v1/drives/register"), body);
    co_return Registration{reply.ok, reply.status, JSON::field(reply.body, "message")};
}

QCoro::Task<CloudClient::Outcome> CloudClient::upload(const Drive& drive) {
    QStringEncoder utf8(QStringEncoder::Utf8);
    const QByteArray body = utf8(drive.exportJSON());
    if (utf8.hasError()) co_return Outcome{false, "nothing to send"};

    const QByteArray timestamp = QByteArray::number(QDateTime::currentSecsSinceEpoch());
    const QString signature = drive.signUpload(QString::fromLatin1(timestamp), body);
    char id[33] = {};
    pv_drive_id_hex(drive.handle(), id);
    const Headers headers{{"X-PV-Timestamp", timestamp}, {"X-PV-Signature", signature.toLatin1()}};

    const Reply reply = co_await request(
        QByteArray("POST"), "/api/v1/drives/" + QString::fromLatin1(id) + "/stats", body, headers);
    if (reply.ok) {
        const QString profile = JSON::field(reply.body, "profile_url");
        co_return Outcome{true, profile.isEmpty() ? "Published." : "Published to " + profile};
    }
    const QString message = JSON::field(reply.body, "message");
    co_return Outcome{false, message.isEmpty() ? unreachable() : message};
}
