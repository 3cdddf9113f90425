/*
 * Sends JSON requests to the account server and reduces the answers to small results a caller can
 * show or act on. create() loads the stored token before it hands out a client; the flows then go
 * through request(), which adds the token as a bearer header and turns the network reply into ok,
 * status and body text. The flows pick single members out of that text with JSON::field. signIn()
 * and a 401 in signedIn() change the token through setToken(), which updates the member and the
 * stored session together.
 */
#include "account/CloudClient.h"

#include "account/JSON.h"
#include "account/SessionTokenStore.h"
#include "common/ServerAddress.h"
#include "drives/Drive.h"
#include "platform/Http.h"

#include <QCoroNetworkReply>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

QByteArray compact(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// One invalid byte empties the whole text, so JSON::field finds nothing in it and no replacement
// characters reach the user.
QString decodedUtf8(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    return utf8.hasError() ? QString() : text;
}

} // namespace

QCoro::Task<std::unique_ptr<CloudClient>> CloudClient::create(QNetworkAccessManager& network) {
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<CloudClient> client(new CloudClient(network));
    client->token_ = co_await SessionTokenStore::token();
    co_return client;
}

QCoro::Task<> CloudClient::setToken(std::optional<QString> token) {
    // Set before the wait, so a request made while the keyring is still working already carries
    // the new token.
    token_ = std::move(token);
    tokenLasts_ = co_await SessionTokenStore::setToken(token_);
}

QString CloudClient::unreachable() const {
    return tr("Could not reach %1.").arg(serverAddress());
}

QCoro::Task<CloudClient::Reply> CloudClient::request(QByteArray method, QString path,
                                                     std::optional<QByteArray> body,
                                                     Headers headers) {
    // Strict mode makes a malformed address an invalid URL instead of quietly repairing it.
    const QUrl url(serverAddress() + path, QUrl::StrictMode);
    // A relative address from an empty PV_SERVER or a file: address is no server: nothing is sent.
    if (!Http::isServerAddress(url)) co_return Reply{};

    QNetworkRequest req(url);
    // Limits silence, not the whole transfer: 30 seconds without a byte moving ends the request.
    req.setTransferTimeout(30'000);
    // The bearer token must never follow a redirect to another host.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     QNetworkRequest::SameOriginRedirectPolicy);
    if (body) req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    if (token_) req.setRawHeader("Authorization", "Bearer " + token_->toUtf8());
    for (const auto& [name, value] : headers) req.setRawHeader(name, value);

    const Http::Reply reply(method == "GET" ? network_.get(req)
                            : body          ? network_.sendCustomRequest(req, method, *body)
                                            : network_.sendCustomRequest(req, method));
    co_await reply.get();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A status alone is not enough, as the connection can break after the headers. Qt also reports
    // a 4xx answer as an error, so transferFailed() must let those pass: signedIn() depends on
    // seeing the 401.
    if (!status.isValid() || Http::transferFailed(reply->error())) co_return Reply{};
    const int code = status.toInt();
    co_return Reply{code >= 200 && code <= 299, code, decodedUtf8(reply->readAll())};
}

QCoro::Task<std::optional<QString>> CloudClient::signIn(QString email, QString password) {
    // Bodies are built before the co_await: GCC 12 cannot keep an initializer list's array
    // in a coroutine frame.
    const QByteArray body = compact({{u"email"_s, email}, {u"password"_s, password}});
    const Reply reply = co_await request(QByteArray("POST"), u"/api/v1/auth/login"_s, body);
    if (reply.ok) {
        // A success without a token still counts; the empty token erases the stored one.
        co_await setToken(JSON::field(reply.body, u"token"_s));
        co_return std::nullopt;
    }
    // The server's own sentence wins. With no answer the body is empty, so the message is too, and
    // the text names the address instead.
    const QString message = JSON::field(reply.body, u"message"_s);
    co_return message.isEmpty() ? unreachable() : message;
}

QCoro::Task<bool> CloudClient::signedIn() {
    if (!token_) co_return false;
    const Reply reply = co_await request(QByteArray("GET"), u"/api/v1/me"_s, std::nullopt);
    // Being offline (status 0) or a 500 also returns false, but keeps the token for a later try.
    if (reply.status == 401) co_await setToken(std::nullopt);
    co_return reply.ok;
}

QCoro::Task<CloudClient::Registration> CloudClient::registerDrive(QString id, QString uploadKey,
                                                                  QString label) {
    const QByteArray body =
        compact({{u"drive_id"_s, id}, {u"k_upload"_s, uploadKey}, {u"label"_s, label}});
    const Reply reply = co_await request(QByteArray("POST"), u"/api/v1/drives/register"_s, body);
    co_return Registration{reply.ok, reply.status, JSON::field(reply.body, u"message"_s)};
}

QCoro::Task<CloudClient::Outcome> CloudClient::upload(const Drive& drive) {
    QStringEncoder utf8(QStringEncoder::Utf8);
    const QByteArray body = utf8(drive.exportJSON());
    // The encoder notes errors while converting, so this check has to follow the conversion; an
    // unpaired surrogate in the text ends the upload before anything is signed.
    if (utf8.hasError()) co_return Outcome{false, tr("nothing to send")};

    // The signature covers this exact text and these exact body bytes, and the same two values are
    // sent below. Making either anew for the request could leave the signature not matching.
    const QByteArray timestamp = QByteArray::number(QDateTime::currentSecsSinceEpoch());
    const QString signature = drive.signUpload(QString::fromLatin1(timestamp), body);
    const Headers headers{{"X-PV-Timestamp", timestamp}, {"X-PV-Signature", signature.toLatin1()}};

    const Reply reply = co_await request(
        QByteArray("POST"), u"/api/v1/drives/"_s + drive.id() + u"/stats"_s, body, headers);
    if (reply.ok) {
        const QString profile = JSON::field(reply.body, u"profile_url"_s);
        co_return Outcome{true, profile.isEmpty() ? tr("Published.")
                                                  : tr("Published to %1").arg(profile)};
    }
    const QString message = JSON::field(reply.body, u"message"_s);
    co_return Outcome{false, message.isEmpty() ? unreachable() : message};
}

// Its meta-object is compiled here rather than among the library's others, so that the window's
// module, which links the library but none of its network code, never pulls this file in.
#include "moc_CloudClient.cpp"
