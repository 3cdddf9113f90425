/*
 * Collects the names of one user's running programs from a proc folder. Each numeric entry that
 * the user owns gives up to two names, from its comm file and its exe link. A process may end
 * during the scan; its failed lookups then count as not owned or give empty names, which are
 * skipped.
 */
#include "platform/linux/ProcessNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace ProcessNames {

namespace {

bool numeric(const QString& name) {
    if (name.isEmpty()) return false;
    for (QChar c : name)
        if (!c.isDigit()) return false;
    return true;
}

// The owner of a process is the owner of its folder.
bool ownedBy(const QString& folder, uid_t uid) {
    struct stat info;
    return ::stat(QFile::encodeName(folder).constData(), &info) == 0 && info.st_uid == uid;
}

// Linux cuts this name to 15 characters, so "systemd-networkd" reads as "systemd-network"; the exe
// link can supply the full one.
QString comm(const QString& folder) {
    QFile file(folder + u"/comm"_s);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).trimmed();
}

QString exeName(const QString& folder) {
    char target[4096];
    const ssize_t n =
        ::readlink(QFile::encodeName(folder + u"/exe"_s).constData(), target, sizeof target);
    // readlink() adds no terminator and cuts silently, so a completely filled buffer is treated as
    // a cut path and dropped.
    if (n <= 0 || size_t(n) >= sizeof target) return {};
    QString name = QFileInfo(QFile::decodeName(QByteArray(target, n))).fileName();
    // A replaced executable reads as "path (deleted)"; the process is still that program.
    name.remove(u" (deleted)"_s);
    return name;
}

} // namespace

QStringList of(const QString& procFolder, uid_t uid) {
    // The set finds repeats, while the list keeps the order in which names were first met.
    QSet<QString> seen;
    QStringList names;
    const QStringList entries = QDir(procFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        if (!numeric(entry)) continue;
        const QString folder = procFolder + u'/' + entry;
        if (!ownedBy(folder, uid)) continue;
        for (const QString& name : {comm(folder), exeName(folder)}) {
            if (name.isEmpty() || seen.contains(name)) continue;
            seen.insert(name);
            names.append(name);
        }
    }
    return names;
}

} // namespace ProcessNames
