// What the update tests share: a sealed temporary folder, a settings store and a network for
// each test, the project's own pv-release for keys, bundles and releases, zips written entry by
// entry, and an update key made in-process with libsodium.
#pragma once

#include "EnvironmentGuard.h"
#include "TestFiles.h"
#include "common/Settings.h"
#include "update/UpdateInfo.h"

#include <QByteArray>
#include <QCoroTask>
#include <QFile>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "QtPrinters.h"

#include <optional>
#include <ostream>

// Runs a program to its end; its exit status, its standard output in out when given.
int runTool(const QString& program, const QStringList& arguments, QString* out = nullptr,
            const QStringList& environment = {});
int pvRelease(const QStringList& arguments, QString* out = nullptr);

// PARENT/NAME with bin/PenvaleFlasher holding program (a shell script) and a marker file.
QString makeBundle(const QString& parent, const QString& marker,
                   const QString& name = QStringLiteral("PenvaleFlasher.app"),
                   const QByteArray& program = "#!/bin/sh\nexit 0\n");

// One entry of a hand-made zip: a file (content), a folder, or a link (target).
struct ZipEntry {
    enum Kind { file, folder, link } kind = file;
    QByteArray name;
    QByteArray content; // or the link's target
    int mode = 0644;
};
void writeZip(const QString& path, const QList<ZipEntry>& entries);

// An Ed25519 key pair made here, for signing update messages in the tests.
struct UpdateKey {
    UpdateKey();
    QByteArray publicKey, secretKey;
    QString publicHex() const { return QString::fromLatin1(publicKey.toHex()); }
    // The signature (hex) of the update message for these fields.
    QString sign(const QString& channel, const QString& version, const QString& sha256,
                 int64_t size) const;
};

QString sha256Hex(const QByteArray& bytes);

// An UpdateInfo for bytes served at url, signed with key for the stable channel.
UpdateInfo releaseInfo(const QString& version, const QByteArray& bytes, const QString& url,
                       const UpdateKey& key);

// Waits for a task on the event loop.
template <typename T>
T await(QCoro::Task<T> task) {
    return QCoro::waitFor(std::move(task));
}
void await(QCoro::Task<> task);

// Each test: TMPDIR and the cache inside a fresh folder, an empty settings store of its own, the
// update variables unset. A test changes them through the guards, which put back what was there
// however the test ends.
class UpdateTest : public ::testing::Test {
protected:
    void SetUp() override;

    QString path(const QString& relative) const { return root.filePath(relative); }

    QTemporaryDir root;
    EnvironmentGuard tmpDir{"TMPDIR", QFile::encodeName(root.filePath(QStringLiteral("tmp")))};
    // The updater downloads into the user's cache.
    EnvironmentGuard cacheHome{"XDG_CACHE_HOME",
                               QFile::encodeName(root.filePath(QStringLiteral("cache")))};
    // The user's store of the real executable when a test runs it.
    EnvironmentGuard configHome{"XDG_CONFIG_HOME",
                                QFile::encodeName(root.filePath(QStringLiteral("config")))};
    EnvironmentGuard publicKey{"PV_UPDATE_PUBKEY", std::nullopt};
    EnvironmentGuard version{"PV_VERSION", std::nullopt};
    EnvironmentGuard channel{"PV_UPDATE_CHANNEL", std::nullopt};
    // Nothing may ask the built-in server: a closed loopback port, unless a server of the test
    // (made after this) points PV_SERVER at itself.
    EnvironmentGuard serverAddress{"PV_SERVER", QByteArray("http://127.0.0.1:1")};
    Settings settings{root.filePath(QStringLiteral("settings.ini"))};
    QNetworkAccessManager network;
};
