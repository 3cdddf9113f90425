// Pieces the updater's sources share and nothing else needs.
#pragma once

#include <QString>

namespace Updater::detail {

// The version text of a release becomes part of a file name, so it must name nothing else.
bool safeVersion(const QString& version);

// What the check and the download say when the server's answer (or the offer it made) cannot
// be used.
QString nonsenseAnswer();

} // namespace Updater::detail
