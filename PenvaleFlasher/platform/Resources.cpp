#include "platform/Resources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace Platform {

std::optional<QString> resourceFolder() {
    QStringList candidates;
    if (const QString given = qEnvironmentVariable("PV_RESOURCES"); !given.isEmpty())
        candidates << given;
    if (QCoreApplication::instance())
        candidates << QCoreApplication::applicationDirPath() + u"/../resources"_s;
    candidates << QStringLiteral(PV_INSTALLED_RESOURCES);
    for (const QString& folder : candidates)
        if (QFileInfo(folder).isDir()) return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    return std::nullopt;
}

} // namespace Platform
