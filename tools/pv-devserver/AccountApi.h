// The account half of the development server: sign-in, session check, drive registration,
// signed statistics uploads, and the public page that shows a drive's latest statistics.
#pragma once

#include <QString>

namespace httplib {
class Server;
}
class Accounts;

namespace AccountApi {

// Uploads whose timestamp is further than this from the server's clock are refused.
constexpr long long maxClockSkew = 300;

// baseUrl (no trailing slash) is where this server is reached, for the profile addresses.
void install(httplib::Server& server, Accounts& accounts, const QString& baseUrl);

// HMAC-SHA-256 of timestamp "." body under key, compared in constant time with the 64 hex
// digits of signature. Any malformed part is simply a mismatch.
bool signatureMatches(const QByteArray& key, const std::string& timestamp, const std::string& body,
                      const std::string& signature);

} // namespace AccountApi
