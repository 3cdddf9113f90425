// Pieces the updater's sources share and nothing else needs.
#pragma once

#include <QString>
#include <QUrl>

namespace Updater::detail {

// The version text of a release becomes part of a file name and a line of the signed message,
// so it must name nothing else and hold no control character; at most 64 characters.
bool safeVersion(const QString& version);

// Where a release may be fetched from, redirects included: any https address, or plain http
// under the server's base address.
bool downloadAddress(const QUrl& url);

// What the check and the download say when the server's answer (or the offer it made) cannot
// be used.
QString nonsenseAnswer();

} // namespace Updater::detail
