// Pieces the updater's sources share and nothing else needs.
#pragma once

#include <QSettings>
#include <QString>

namespace Updater::detail {

// The per-user defaults store of the application.
class Defaults : public QSettings {
public:
    Defaults()
        : QSettings(QStringLiteral("Penvale"), QStringLiteral("PenvaleFlasher")) {}
};

// The version text of a release becomes part of a file name, so it must name nothing else.
bool safeVersion(const QString& version);

} // namespace Updater::detail
