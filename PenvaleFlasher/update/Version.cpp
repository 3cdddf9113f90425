// What this copy is, as the update check reports it (version, channel, platform), and whether the
// system's package manager updates it: no network here, so the window's module keeps these
// without the update check.
#include "update/Updater.h"

#include "platform/SelfUpdate.h"

#include <QCoreApplication>

#ifndef PV_APP_VERSION
#error "PV_APP_VERSION must name the version this build is made as"
#endif

using namespace Qt::StringLiterals;

namespace Updater {

namespace {

struct Texts {
    Q_DECLARE_TR_FUNCTIONS(Updater)
};

QString environment(const char* name) {
    return qEnvironmentVariableIsEmpty(name) ? QString() : qEnvironmentVariable(name);
}

} // namespace

bool updatedBySystem() {
    return Platform::installedByPackageManager(QCoreApplication::applicationFilePath(),
                                               u"penvale-flasher"_s);
}

QString systemUpdatesText(const QString& version) {
    return Texts::tr("Version %1 is available. Your system's software updates will bring it.")
        .arg(version);
}

QString currentVersion() {
    QString version = environment("PV_VERSION");
    if (version.isEmpty()) version = QStringLiteral(PV_APP_VERSION);
    return version.isEmpty() ? u"0.0.0"_s : version;
}

QString channel() {
    const QString value = environment("PV_UPDATE_CHANNEL");
    return value.isEmpty() ? u"stable"_s : value;
}

QString platform() {
    return u"linux"_s;
}

} // namespace Updater
