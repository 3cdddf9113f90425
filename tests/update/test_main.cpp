// The update tests run on a QCoreApplication (QCoro tasks and Qt Network need its loop), with
// the user defaults in a folder of their own.
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    // Nothing in these tests may ask the built-in server: a closed loopback port unless a test
    // starts a server of its own.
    qputenv("PV_SERVER", "http://127.0.0.1:1");
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
