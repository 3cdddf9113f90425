#include "AccountApi.h"

#include "Accounts.h"
#include "Answer.h"

#include <QDateTime>
#include <QJsonArray>

#include <sodium.h>

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

// The account whose unexpired session the request's bearer token is.
std::optional<QString> sessionOf(const httplib::Request& req, Accounts& accounts) {
    const std::string value = req.get_header_value("Authorization");
    const std::string prefix = "Bearer ";
    if (value.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    return accounts.sessionOwner(QString::fromStdString(value.substr(prefix.size())));
}

// Whole seconds since 1970 in plain decimal, as the application sends them.
std::optional<long long> parseTimestamp(const std::string& text) {
    if (text.empty() || text.size() > 18) return std::nullopt;
    for (const char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    return std::strtoll(text.c_str(), nullptr, 10);
}

void signIn(const httplib::Request& req, httplib::Response& res, Accounts& accounts) {
    const auto body = bodyObject(req);
    if (!body || !body->value("email").isString() || !body->value("password").isString())
        return answerMessage(res, 400, "The sign-in request was not understood.");
    const auto token =
        accounts.signIn(body->value("email").toString(), body->value("password").toString());
    if (!token) return answerMessage(res, 401, "That email and password do not match an account.");
    answerJson(res, 200, QJsonObject{{"token", *token}});
}

void me(const httplib::Request& req, httplib::Response& res, Accounts& accounts) {
    const auto owner = sessionOf(req, accounts);
    if (!owner) return answerMessage(res, 401, "Your session has ended. Sign in again.");
    answerJson(res, 200, QJsonObject{{"email", *owner}});
}

void registerDrive(const httplib::Request& req, httplib::Response& res, Accounts& accounts) {
    const auto owner = sessionOf(req, accounts);
    if (!owner) return answerMessage(res, 401, "Sign in before registering a drive.");
    const auto body = bodyObject(req);
    const QString id = body ? body->value("drive_id").toString() : QString();
    const QString key = body ? body->value("k_upload").toString() : QString();
    const QString label = body ? body->value("label").toString() : QString();
    if (!isLowerHex(id, 32) || !isLowerHex(key, 64))
        return answerMessage(res, 400, "The drive registration was not understood.");
    if (label.size() > 200) return answerMessage(res, 400, "That drive name is too long.");
    switch (accounts.registerDrive(*owner, id, QByteArray::fromHex(key.toLatin1()), label)) {
    case Accounts::Registration::otherAccount:
        return answerMessage(res, 409, "That drive belongs to another account.");
    case Accounts::Registration::updated:
        return answerMessage(res, 200, "Drive registration renewed.");
    case Accounts::Registration::created:
        return answerMessage(res, 200, "Drive registered.");
    }
}

void uploadStats(const httplib::Request& req, httplib::Response& res, Accounts& accounts,
                 const QString& baseUrl) {
    const auto owner = sessionOf(req, accounts);
    if (!owner) return answerMessage(res, 401, "Sign in before publishing.");
    const QString id = QString::fromStdString(req.matches[1]);
    const auto drive = isLowerHex(id, 32) ? accounts.drive(id) : std::nullopt;
    if (!drive || drive->owner != *owner)
        return answerMessage(res, 403, "That drive is not registered to this account.");

    const std::string timestamp = req.get_header_value("X-PV-Timestamp");
    const auto sentAt = parseTimestamp(timestamp);
    if (!sentAt) return answerMessage(res, 400, "The upload carries no valid timestamp.");
    if (std::llabs(QDateTime::currentSecsSinceEpoch() - *sentAt) > AccountApi::maxClockSkew)
        return answerMessage(res, 400,
                             "The upload's time is more than five minutes off. Check the "
                             "computer's clock.");
    if (!AccountApi::signatureMatches(drive->uploadKey, timestamp, req.body,
                                      req.get_header_value("X-PV-Signature")))
        return answerMessage(res, 403, "The upload's signature does not match this drive.");
    // Any upload inside the window could otherwise be captured and sent again.
    if (!accounts.firstUse(id, QString::fromStdString(req.get_header_value("X-PV-Signature")),
                           *sentAt + AccountApi::maxClockSkew))
        return answerMessage(res, 409, "That upload was received already. Publish again.");

    const auto stats = bodyObject(req);
    if (!stats) return answerMessage(res, 400, "The statistics were not understood.");
    if (stats->contains("drive_id") && stats->value("drive_id").toString() != id)
        return answerMessage(res, 400, "Those statistics belong to another drive.");
    accounts.storeStats(id, *stats);
    answerJson(res, 200, QJsonObject{{"profile_url", baseUrl + "/drives/" + id}});
}

QString row(const QString& name, const QJsonValue& value) {
    return "<tr><th>" + name.toHtmlEscaped() + "</th><td>" +
           QString::number(value.toDouble(), 'f', 0) + "</td></tr>\n";
}

// A plain page of the drive's latest statistics; every text from outside is escaped.
QString profilePage(const QString& id, const Accounts::Drive& drive) {
    const QString name = drive.label.isEmpty() ? u"A Penvale drive"_s : drive.label;
    QString html = "<!doctype html>\n<html><head><meta charset=\"utf-8\"><title>" +
                   name.toHtmlEscaped() + "</title></head><body>\n<h1>" + name.toHtmlEscaped() +
                   "</h1>\n<p>Drive " + id + ".</p>\n";
    if (drive.stats.isEmpty()) return html + "<p>Nothing published yet.</p>\n</body></html>\n";
    html += "<p>Published " +
            QDateTime::fromSecsSinceEpoch(drive.uploadedAt, Qt::UTC).toString(Qt::ISODate) +
            ".</p>\n<table>\n";
    const QJsonObject counters = drive.stats.value("counters").toObject();
    for (const char* member : {"words", "sessions", "write_secs", "longest_secs", "saves"})
        html += row(member, counters.value(member));
    const QJsonObject streak = drive.stats.value("device_streak").toObject();
    html += row("current streak", streak.value("current"));
    html += row("best streak", streak.value("best"));
    html += row("days written", streak.value("days_written"));
    html += "</table>\n<h2>Latest days</h2>\n<table>\n";
    const QJsonArray days = drive.stats.value("days").toArray();
    for (qsizetype i = std::max<qsizetype>(0, days.size() - 14); i < days.size(); ++i) {
        const QJsonObject day = days.at(i).toObject();
        html += row(day.value("date").toString(), day.value("words"));
    }
    return html + "</table>\n</body></html>\n";
}

} // namespace

bool AccountApi::signatureMatches(const QByteArray& key, const std::string& timestamp,
                                  const std::string& body, const std::string& signature) {
    unsigned char expected[crypto_auth_hmacsha256_BYTES];
    if (key.size() != 32 || signature.size() != 2 * sizeof expected) return false;
    for (const char c : signature)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    if (sodium_hex2bin(expected, sizeof expected, signature.data(), signature.size(), nullptr,
                       nullptr, nullptr) != 0)
        return false;

    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(key.constData()),
                                static_cast<size_t>(key.size()));
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(timestamp.data()),
                                  timestamp.size());
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>("."), 1);
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(body.data()),
                                  body.size());
    unsigned char actual[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256_final(&state, actual);
    sodium_memzero(&state, sizeof state);
    return crypto_verify_32(actual, expected) == 0;
}

void AccountApi::install(httplib::Server& server, Accounts& accounts, const QString& baseUrl) {
    using httplib::Request, httplib::Response;
    server.Post("/api/v1/auth/login",
                [&accounts](const Request& req, Response& res) { signIn(req, res, accounts); });
    server.Get("/api/v1/me",
               [&accounts](const Request& req, Response& res) { me(req, res, accounts); });
    server.Post("/api/v1/drives/register", [&accounts](const Request& req, Response& res) {
        registerDrive(req, res, accounts);
    });
    server.Post(R"(/api/v1/drives/([^/]+)/stats)",
                [&accounts, baseUrl](const Request& req, Response& res) {
                    uploadStats(req, res, accounts, baseUrl);
                });
    server.Get(R"(/drives/([0-9a-f]{32}))", [&accounts](const Request& req, Response& res) {
        const QString id = QString::fromStdString(req.matches[1]);
        const auto drive = accounts.drive(id);
        if (!drive) return answerMessage(res, 404, "There is no such drive.");
        res.set_content(profilePage(id, *drive).toStdString(), "text/html; charset=utf-8");
    });
}
