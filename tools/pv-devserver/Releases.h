// The update half of the development server: the update check and the release archives, both
// from one folder of releases. The folder is read afresh on every request, so a release dropped
// in while the server runs is offered at once.
//
// Each release is one JSON file (any name ending in ".json") beside its archive:
//   {"platform": "linux", "channel": "stable", "version": "2.0.0", "notes": "…",
//    "filename": "PenvaleFlasher-2.0.0.zip", "size": 123, "sha256": "<64 hex>",
//    "signature": "<128 hex>", "mandatory": false}
// An optional "url" replaces the address of the archive on this server.
#pragma once

#include <QString>

namespace httplib {
class Server;
}

namespace Releases {

// The application's own order of versions (the core's), so an offer is never one the
// application then reads as older.
int compareVersions(const QString& a, const QString& b);

// An empty folder offers nothing: every check is answered with an empty object.
void install(httplib::Server& server, const QString& folder, const QString& baseUrl);

} // namespace Releases
