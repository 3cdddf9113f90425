/*
 * Turns HTTP requests into calls on Accounts and the results into JSON messages or an HTML page.
 * install binds the routes, and each handler checks its input first, so that Accounts is changed
 * only by requests that passed. Profile, registration and upload requests first resolve their
 * bearer token to an account through sessionOf. An upload must then pass, in order, the ownership,
 * clock, signature and repeat checks before its body is parsed and stored. The stored statistics
 * are what profilePage later renders, without a session, for whoever opens the drive's address.
 */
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
    // A missing header reads as an empty string, which fails the prefix test below like a wrong
    // scheme does. The match is case-sensitive and includes the one space.
    const std::string value = req.get_header_value("Authorization");
    const std::string prefix = "Bearer ";
    if (value.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    return accounts.sessionOwner(QString::fromStdString(value.substr(prefix.size())));
}

// Whole seconds since 1970 in plain decimal, as the application sends them.
std::optional<long long> parseTimestamp(const std::string& text) {
    // Eighteen digits stay below the limit of long long (about 9.2e18), so neither strtoll nor the
    // later sums with the clock and maxClockSkew can overflow. Signs and spaces are refused by the
    // digit loop.
    if (text.empty() || text.size() > 18) return std::nullopt;
    for (const char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    return std::strtoll(text.c_str(), nullptr, 10);
}

void signIn(const httplib::Request& req, httplib::Response& res, Accounts& accounts) {
    const auto body = bodyObject(req);
    // toString would turn a missing or non-string member into empty text, so the types are tested
    // here to answer 400 rather than 401.
    if (!body || !body->value(u"email"_s).isString() || !body->value(u"password"_s).isString())
        return answerMessage(res, 400, u"The sign-in request was not understood."_s);
    const auto token =
        accounts.signIn(body->value(u"email"_s).toString(), body->value(u"password"_s).toString());
    if (!token)
        return answerMessage(res, 401, u"That email and password do not match an account."_s);
    answerJson(res, 200, QJsonObject{{u"token"_s, *token}});
}

void me(const httplib::Request& req, httplib::Response& res, Accounts& accounts) {
    const auto owner = sessionOf(req, accounts);
    if (!owner) return answerMessage(res, 401, u"Your session has ended. Sign in again."_s);
    answerJson(res, 200, QJsonObject{{u"email"_s, *owner}});
}

void registerDrive(const httplib::Request& req, httplib::Response& res, Accounts& accounts) {
    const auto owner = sessionOf(req, accounts);
    if (!owner) return answerMessage(res, 401, u"Sign in before registering a drive."_s);
    const auto body = bodyObject(req);
    // A missing body or member becomes an empty string, so one format check below covers every
    // case. The label may stay empty; profilePage then shows a default name.
    const QString id = body ? body->value(u"drive_id"_s).toString() : QString();
    const QString key = body ? body->value(u"k_upload"_s).toString() : QString();
    const QString label = body ? body->value(u"label"_s).toString() : QString();
    if (!isLowerHex(id, 32) || !isLowerHex(key, 64))
        return answerMessage(res, 400, u"The drive registration was not understood."_s);
    if (label.size() > 200) return answerMessage(res, 400, u"That drive name is too long."_s);
    // The 64 hex digits decode to the 32 bytes that signatureMatches demands of a key.
    switch (accounts.registerDrive(*owner, id, QByteArray::fromHex(key.toLatin1()), label)) {
    case Accounts::Registration::otherAccount:
        return answerMessage(res, 409, u"That drive belongs to another account."_s);
    case Accounts::Registration::updated:
        return answerMessage(res, 200, u"Drive registration renewed."_s);
    case Accounts::Registration::created:
        return answerMessage(res, 200, u"Drive registered."_s);
    }
}

void uploadStats(const httplib::Request& req, httplib::Response& res, Accounts& accounts,
                 const QString& baseUrl) {
    const auto owner = sessionOf(req, accounts);
    if (!owner) return answerMessage(res, 401, u"Sign in before publishing."_s);
    // The route accepts any text without a slash here, so the form is checked before the lookup.
    // An unknown drive and one of another account get the same answer.
    const QString id = QString::fromStdString(req.matches[1]);
    const auto drive = isLowerHex(id, 32) ? accounts.drive(id) : std::nullopt;
    if (!drive || drive->owner != *owner)
        return answerMessage(res, 403, u"That drive is not registered to this account."_s);

    // The header's text is kept beside the parsed number because the signature covers the exact
    // characters sent: "0100" and "100" parse alike but sign differently.
    const std::string timestamp = req.get_header_value("X-PV-Timestamp");
    const auto sentAt = parseTimestamp(timestamp);
    if (!sentAt) return answerMessage(res, 400, u"The upload carries no valid timestamp."_s);
    // The limit itself is accepted, in both directions: with the server's clock at 1000,
    // timestamps 700 to 1300 pass and 699 is refused.
    if (std::llabs(QDateTime::currentSecsSinceEpoch() - *sentAt) > AccountApi::maxClockSkew)
        return answerMessage(res, 400,
                             u"The upload's time is more than five minutes off. Check the "
                             u"computer's clock."_s);
    // This runs before firstUse, so only correctly signed uploads are remembered as seen.
    if (!AccountApi::signatureMatches(drive->uploadKey, timestamp, req.body,
                                      req.get_header_value("X-PV-Signature")))
        return answerMessage(res, 403, u"The upload's signature does not match this drive."_s);
    // Any upload inside the window could otherwise be captured and sent again.
    if (!accounts.firstUse(id, QString::fromStdString(req.get_header_value("X-PV-Signature")),
                           *sentAt + AccountApi::maxClockSkew))
        return answerMessage(res, 409, u"That upload was received already. Publish again."_s);

    // The signature is already used up at this point. After a refusal below, sending the same
    // request again gets 409, so a corrected upload needs a new signature.
    const auto stats = bodyObject(req);
    if (!stats) return answerMessage(res, 400, u"The statistics were not understood."_s);
    // The member is optional, but when present it must name the drive in the address; a value that
    // is not a string reads as empty.
    if (stats->contains(u"drive_id"_s) && stats->value(u"drive_id"_s).toString() != id)
        return answerMessage(res, 400, u"Those statistics belong to another drive."_s);
    accounts.storeStats(id, *stats);
    answerJson(res, 200, QJsonObject{{u"profile_url"_s, baseUrl + u"/drives/"_s + id}});
}

// Format 'f' with no decimals keeps large counts in plain digits, 1234567 rather than 1.23457e+06.
// A missing or non-numeric value prints as 0.
QString row(const QString& name, const QJsonValue& value) {
    return u"<tr><th>"_s + name.toHtmlEscaped() + u"</th><td>"_s +
           QString::number(value.toDouble(), 'f', 0) + u"</td></tr>\n"_s;
}

// A plain page of the drive's latest statistics; every text from outside is escaped.
QString profilePage(const QString& id, const Accounts::Drive& drive) {
    const QString name = drive.label.isEmpty() ? u"A Penvale drive"_s : drive.label;
    // The id goes in unescaped, which relies on the page's route admitting nothing but 32 hex
    // digits.
    QString html = u"<!doctype html>\n<html><head><meta charset=\"utf-8\"><title>"_s +
                   name.toHtmlEscaped() + u"</title></head><body>\n<h1>"_s + name.toHtmlEscaped() +
                   u"</h1>\n<p>Drive "_s + id + u".</p>\n"_s;
    // This covers a drive that was registered but never uploaded to, and also one whose last
    // upload was an empty object.
    if (drive.stats.isEmpty()) return html + u"<p>Nothing published yet.</p>\n</body></html>\n"_s;
    html += u"<p>Published "_s +
            QDateTime::fromSecsSinceEpoch(drive.uploadedAt, Qt::UTC).toString(Qt::ISODate) +
            u".</p>\n<table>\n"_s;
    const QJsonObject counters = drive.stats.value(u"counters"_s).toObject();
    for (const QString& member :
         {u"words"_s, u"sessions"_s, u"write_secs"_s, u"longest_secs"_s, u"saves"_s})
        html += row(member, counters.value(member));
    const QJsonObject streak = drive.stats.value(u"device_streak"_s).toObject();
    html += row(u"current streak"_s, streak.value(u"current"_s));
    html += row(u"best streak"_s, streak.value(u"best"_s));
    html += row(u"days written"_s, streak.value(u"days_written"_s));
    html += u"</table>\n<h2>Latest days</h2>\n<table>\n"_s;
    const QJsonArray days = drive.stats.value(u"days"_s).toArray();
    // Shows the last 14 entries in the order they were sent: of 20 days, indexes 6 to 19. With 5
    // days the difference is -9, and max raises it to 0.
    for (qsizetype i = std::max<qsizetype>(0, days.size() - 14); i < days.size(); ++i) {
        const QJsonObject day = days.at(i).toObject();
        html += row(day.value(u"date"_s).toString(), day.value(u"words"_s));
    }
    return html + u"</table>\n</body></html>\n"_s;
}

} // namespace

bool AccountApi::signatureMatches(const QByteArray& key, const std::string& timestamp,
                                  const std::string& body, const std::string& signature) {
    unsigned char expected[crypto_auth_hmacsha256_BYTES];
    if (key.size() != 32 || signature.size() != 2 * sizeof expected) return false;
    // sodium_hex2bin would also take capital letters, so this loop leaves one accepted spelling
    // for each signature.
    for (const char c : signature)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    if (sodium_hex2bin(expected, sizeof expected, signature.data(), signature.size(), nullptr,
                       nullptr, nullptr) != 0)
        return false;

    // Feeding the pieces one after another gives the same result as hashing the joined text,
    // without copying the body. The dot marks where the timestamp ends: "12" with "3" signs
    // "12.3", while "1" with "23" signs "1.23".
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
    // The state is derived from the key, so it is wiped before the stack is reused.
    sodium_memzero(&state, sizeof state);
    // Takes the same time wherever the first difference lies, unlike memcmp. It compares exactly
    // 32 bytes, the size of both arrays.
    return crypto_verify_32(actual, expected) == 0;
}

// The handlers hold accounts by reference, so it must outlive the server, while baseUrl is copied
// into the one that needs it. httplib runs handlers on several threads and nothing is locked here;
// Accounts does its own locking.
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
    // Ids of another form, including capital hex digits, do not match this route at all.
    server.Get(R"(/drives/([0-9a-f]{32}))", [&accounts](const Request& req, Response& res) {
        const QString id = QString::fromStdString(req.matches[1]);
        const auto drive = accounts.drive(id);
        if (!drive) return answerMessage(res, 404, u"There is no such drive."_s);
        res.set_content(profilePage(id, *drive).toStdString(), "text/html; charset=utf-8");
    });
}
