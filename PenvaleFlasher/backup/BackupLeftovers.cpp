#include "backup/BackupLeftovers.h"

#include "backup/BackupCopy.h"
#include "backup/BackupManifest.h"
#include "platform/FileWalk.h"
#include "platform/Files.h"

#include <QFile>

#include <cctype>
#include <fcntl.h>
#include <sys/stat.h>

namespace Backup::detail {

namespace {

// Platform::replaceFile's temporary beside the manifest: the name and six letters or digits.
bool isManifestTemporary(const QByteArray& name) {
    const QByteArray stem = QFile::encodeName(BackupManifest::fileName) + '.';
    if (name.size() != stem.size() + 6 || !name.startsWith(stem)) return false;
    for (qsizetype i = stem.size(); i < name.size(); i++)
        if (!std::isalnum(uchar(name[i]))) return false;
    return true;
}

} // namespace

void removeLeftovers(int folder, const QString& path,
                     const std::function<bool(const QString& rel)>& keep) {
    for (const Platform::WalkedFile& file : Platform::walkFiles(folder, path).files) {
        const qsizetype slash = file.rel.lastIndexOf(u'/');
        const QByteArray name = QFile::encodeName(file.rel.mid(slash + 1));
        const bool ours = isTemporaryName(name) || (slash < 0 && isManifestTemporary(name));
        if (!ours || file.unlistedFolder || file.undecodable || keep(file.rel)) continue;
        // Removed through the folder it lies in, reached again without a link; only a regular
        // file goes.
        const Platform::Fd parent(slash < 0 ? Platform::duplicate(folder)
                                            : Platform::openBeneath(folder, file.rel.first(slash),
                                                                    O_RDONLY | O_DIRECTORY));
        struct stat info;
        if (parent.valid() && Platform::statIn(parent.get(), name.constData(), info) &&
            S_ISREG(info.st_mode))
            Platform::removeFileIn(parent.get(), name.constData());
    }
}

void clearUnlessTidy(int folder, const QString& path,
                     const std::function<bool(const QString& rel)>& keep) {
    struct stat info;
    // Only our own mark is taken away: anything else at its name stays, and the folder is
    // searched.
    if (Platform::statIn(folder, tidyMark.constData(), info) && S_ISREG(info.st_mode) &&
        Platform::removeFileIn(folder, tidyMark.constData())) {
        // Gone for good before this run makes its first temporary, should it die before its end.
        Platform::flushFolder(folder);
        return;
    }
    removeLeftovers(folder, path, keep);
}

void markTidy(int folder) {
    // Lost in a crash, the mark only costs the next run a search.
    Platform::Fd(Platform::openRegularBeneath(folder, QString::fromLatin1(tidyMark),
                                              O_WRONLY | O_CREAT, 0600));
}

} // namespace Backup::detail
