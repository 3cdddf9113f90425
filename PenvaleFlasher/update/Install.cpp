// Replacing the running bundle with a verified release and starting it. The running copy is
// untouched by every path that returns; the archive survives every failure.
#include "update/Install.h"

#include "platform/ChildProcess.h"
#include "platform/CodeSignature.h"
#include "platform/Reveal.h"
#include "platform/SelfUpdate.h"
#include "platform/Unpack.h"
#include "update/Updater.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace Updater {

namespace {

struct Texts {
    Q_DECLARE_TR_FUNCTIONS(Updater)
};

QString notBundle() {
    return Texts::tr("This copy is not running from an app bundle, so it cannot replace itself.");
}
QString cannotWrite() {
    return Texts::tr(
        "Nothing was changed: this app's folder (%1) is one you cannot change, so it cannot "
        "replace itself. The verified download has been shown in the file manager: unpack it in "
        "the app's place as a user who may change that folder, or use your system's own updates.");
}
QString cannotUnpack() {
    return Texts::tr("The update could not be unpacked, so nothing was changed.");
}
QString badSignature() {
    return Texts::tr("The unpacked app failed its signature check, so nothing was changed.");
}
QString otherTeam() {
    return Texts::tr(
        "The unpacked app is signed by a different developer than the one running, so nothing was "
        "changed.");
}
QString notReplaced() {
    return Texts::tr(
        "The app could not be replaced (%1). Nothing was changed: the copy you are running is "
        "untouched.");
}

bool hasAppExtension(const QString& path) {
    return QFileInfo(path).suffix() == u"app";
}

// The first top-level entry of the work folder that is a bundle, in listing order.
std::optional<QString> newBundle(const QString& work) {
    const QDir dir(work);
    if (!dir.exists()) return std::nullopt;
    for (const QString& name :
         dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Unsorted))
        if (hasAppExtension(name)) return dir.filePath(name);
    return std::nullopt;
}

// Deletes the work folder on every way out of the steps that use it.
struct WorkFolder {
    QString path;
    ~WorkFolder() { QDir(path).removeRecursively(); }
};

} // namespace

InstallSystem systemInstall() {
    InstallSystem system;
    system.runningBundle = Platform::runningBundle();
    system.writable = Platform::isWritable;
    system.reveal = [](const QString& file) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [file] { Platform::revealFile(file); },
            Qt::QueuedConnection);
    };
    system.start = Platform::startDetached;
    system.exit = [] {
        // The main thread may be anywhere; nothing of this process is needed any more.
        std::fflush(nullptr);
        ::_exit(0);
    };
    return system;
}

std::optional<QString> install(const QString& archive, const UpdateInfo& info) {
    return install(archive, info, systemInstall());
}

std::optional<QString> install(const QString& archive, const UpdateInfo& info,
                               const InstallSystem& system) {
    const QString running = QDir::cleanPath(system.runningBundle);
    if (!hasAppExtension(running)) return notBundle();
    if (!system.writable(QFileInfo(running).absolutePath()) || !system.writable(running)) {
        system.reveal(archive);
        return cannotWrite().arg(running);
    }

    const std::optional<QString> work = Platform::makeWorkFolderBeside(running);
    if (!work) return cannotUnpack();
    const WorkFolder cleanup{*work};
    switch (Platform::unpackBundle(archive, *work)) {
    case Platform::BundleUnpack::unpacked:
        break;
    case Platform::BundleUnpack::refused:
        return cannotUnpack();
    case Platform::BundleUnpack::notAsSigned:
        return badSignature();
    }
    const std::optional<QString> fresh = newBundle(*work);
    if (!fresh) return cannotUnpack();
    if (!Platform::codeSignatureValid(*fresh)) return badSignature();
    if (teamID(running) != teamID(*fresh)) return otherTeam();
    if (const auto error = Platform::exchange(*fresh, running)) return notReplaced().arg(*error);

    // The old bundle now sits in the work folder, which goes with it.
    QFile::remove(archive);
    QDir(*work).removeRecursively();
    system.start(running + u"/bin/PenvaleFlasher"_s, {u"--updated"_s, info.version});
    system.exit();
    return std::nullopt;
}

QString teamID(const QString& bundle) {
    return Platform::signingTeam(bundle);
}

} // namespace Updater
