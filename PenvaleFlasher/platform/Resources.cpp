/*
 * Locates the application's folders and files by testing candidate paths in order and taking the
 * first that exists. resourceFolder() tries the environment and the executable's surroundings
 * through resourceFolderFor(), then the configured folder. writerPath() and iconThemeFolder()
 * start from a resource folder and derive the paths that belong to it.
 */
#include "platform/Resources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace Platform {

namespace {

const QString shareFolder = u"/share/penvale-flasher"_s;
const QString libexecWriter = u"/libexec/penvale-flasher/pv-writer"_s;

// Empty entries are skipped, so an unset variable costs nothing. The result is absolute, so it
// stays valid if the working directory changes.
std::optional<QString> firstFolder(const QStringList& candidates) {
    for (const QString& folder : candidates)
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    return std::nullopt;
}

// The writer an installed share folder stands for, or nothing for any other folder.
std::optional<QString> installedWriter(const QString& folder) {
    // Both sides are cleaned, so a trailing slash cannot defeat the comparison.
    const QString clean = QDir::cleanPath(folder);
    if (clean == QDir::cleanPath(QStringLiteral(PV_INSTALLED_RESOURCES)))
        return QStringLiteral(PV_INSTALLED_WRITER);
    // The suffix starts with a slash, so it matches whole path components only:
    // /opt/pv/share/penvale-flasher gives /opt/pv/libexec/penvale-flasher/pv-writer.
    if (clean.endsWith(shareFolder)) return clean.chopped(shareFolder.size()) + libexecWriter;
    return std::nullopt;
}

} // namespace

std::optional<QString> resourceFolderFor(const QString& given, const QString& executableFolder) {
    QStringList candidates{given};
    if (!executableFolder.isEmpty())
        candidates << executableFolder + u"/../resources"_s
                   << executableFolder + u"/.."_s + shareFolder;
    return firstFolder(candidates);
}

std::optional<QString> resourceFolder() {
    // applicationDirPath() needs an application object; without one, the empty string drops the
    // candidates beside the executable.
    const QString exeFolder =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    if (auto found = resourceFolderFor(qEnvironmentVariable("PV_RESOURCES"), exeFolder))
        return found;
    return firstFolder({QStringLiteral(PV_INSTALLED_RESOURCES)});
}

QString writerPath(const QString& folder) {
    if (const auto installed = installedWriter(folder); installed && QFileInfo(*installed).isFile())
        return *installed;
    return folder + u"/pv-writer"_s;
}

std::optional<QString> iconThemeFolder(const QString& folder) {
    // For PREFIX/share/penvale-flasher the second candidate is PREFIX/share/icons.
    for (const QString& candidate : {folder + u"/icons"_s, folder + u"/../icons"_s})
        if (QFileInfo(candidate + u"/hicolor/scalable/apps/org.penvale.flasher.svg"_s).isFile())
            return QDir::cleanPath(candidate);
    return std::nullopt;
}

QString executableFolder() {
    // Read before any application object exists, which would otherwise say it.
    return QFileInfo(QFileInfo(u"/proc/self/exe"_s).symLinkTarget()).absolutePath();
}

std::optional<QString> moduleFileFor(const QString& file, const QString& executableFolder) {
    // An empty folder would turn the first candidate into a path at the filesystem root.
    if (executableFolder.isEmpty()) return std::nullopt;
    for (const QString& candidate :
         {executableFolder + u'/' + file, executableFolder + u"/../lib/penvale-flasher/"_s + file})
        if (QFileInfo(candidate).isFile()) return QDir::cleanPath(candidate);
    return std::nullopt;
}

} // namespace Platform
