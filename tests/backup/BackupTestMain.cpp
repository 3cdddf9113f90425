// The backup tests run inside a QCoreApplication (timers, the drive watch and the workers'
// results need its event loop), with the settings, the lock files and the home folder of the
// cloud checks sealed off in temporary folders.
#include "BackupFixture.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QTemporaryDir config, runtime;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    QCoreApplication app(argc, argv);
    // Test mode (which the shared support switches on) would put every test process's settings
    // in one shared folder; ctest runs them side by side.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
