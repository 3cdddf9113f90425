// The backup tests run inside a QCoreApplication (timers, the drive watch and the workers'
// results need its event loop), with the lock files sealed off in a temporary runtime folder.
// Each test builds its own settings, workers and environment.
#include "EnvironmentGuard.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QTemporaryDir runtime;
    const EnvironmentGuard lockFiles("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
