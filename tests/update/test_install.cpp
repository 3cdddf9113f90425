// Installing a release into a bundle in a temporary folder, with bundles signed by pv-release.
#include "UpdateFixture.h"

#include "Zip.h"
#include "platform/CodeSignature.h"
#include "platform/SelfUpdate.h"
#include "platform/Unpack.h"
#include "platform/linux/BundleManifest.h"
#include "update/Install.h"
#include "update/Updater.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <sodium.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QString cannotUnpack = u"The update could not be unpacked, so nothing was changed."_s;
const QString badSignature =
    u"The unpacked app failed its signature check, so nothing was changed."_s;
const QString otherTeam =
    u"The unpacked app is signed by a different developer than the one running, so nothing was "
    u"changed."_s;

class InstallTest : public UpdateTest {
protected:
    static void SetUpTestSuite() {
        keys = new QTemporaryDir;
        for (const char* name : {"team", "other", "update"})
            ASSERT_EQ(pvRelease({u"keygen"_s, key(name)}), 0);
    }
    static void TearDownTestSuite() { delete keys; }
    static QString key(const char* name) { return keys->filePath(QLatin1StringView(name)); }

    void SetUp() override {
        UpdateTest::SetUp();
        running = makeBundle(path(u"apps"_s), u"v1"_s);
        ASSERT_EQ(pvRelease({u"sign-bundle"_s, running, key("team")}), 0);
        system.runningBundle = running;
        system.writable = Platform::isWritable;
        system.reveal = [this](const QString& file) { revealed << file; };
        system.start = [this](const QString& program, const QStringList& args) {
            started << program << args;
            return true;
        };
        system.exit = [this] { exited = true; };
        info.version = u"2.0.0"_s;
    }

    // A release of a bundle marked v2, signed by the team, packed by pv-release.
    QString release(const char* team = "team") {
        const QString bundle = makeBundle(path(u"new"_s), u"v2"_s);
        EXPECT_EQ(pvRelease({u"sign-bundle"_s, bundle, key(team)}), 0);
        EXPECT_EQ(pvRelease({u"make"_s, bundle, key("update"), path(u"rel"_s), u"--version"_s,
                             u"2.0.0"_s}),
                  0);
        return path(u"rel/PenvaleFlasher-2.0.0.zip"_s);
    }

    // Packs whatever is in path("new") now, signed or not, the way pv-release would.
    QString pack(const QString& bundle) {
        const QString archive = path(u"packed.zip"_s);
        EXPECT_EQ(Zip::packFolder(bundle, archive), QString());
        return archive;
    }

    std::optional<QString> install(const QString& archive) {
        return Updater::install(archive, info, system);
    }

    // Nothing changed: the running copy is v1, no work folder is left, nothing was started.
    void expectUntouched(const QString& archive) {
        EXPECT_EQ(readFile(running + u"/resources/marker"_s), "v1");
        EXPECT_EQ(
            QDir(path(u"apps"_s)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{u"PenvaleFlasher.app"_s});
        EXPECT_TRUE(QFile::exists(archive));
        EXPECT_TRUE(started.isEmpty());
        EXPECT_FALSE(exited);
    }

    static QTemporaryDir* keys;
    QString running;
    Updater::InstallSystem system;
    UpdateInfo info;
    QStringList revealed, started;
    bool exited = false;
};

QTemporaryDir* InstallTest::keys = nullptr;

TEST_F(InstallTest, ReplacesTheBundleAndStartsTheNewCopy) {
    const QString archive = release();
    EXPECT_EQ(install(archive), std::nullopt);
    EXPECT_EQ(readFile(running + u"/resources/marker"_s), "v2");
    EXPECT_FALSE(QFile::exists(archive));
    EXPECT_EQ(
        QDir(path(u"apps"_s)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList{u"PenvaleFlasher.app"_s});
    EXPECT_EQ(started,
              (QStringList{running + u"/bin/PenvaleFlasher"_s, u"--updated"_s, u"2.0.0"_s}));
    EXPECT_TRUE(exited);
    EXPECT_TRUE(revealed.isEmpty());
}

TEST_F(InstallTest, RefusesWhereItCannotReplaceItself) {
    const QString archive = release();
    system.runningBundle = path(u"apps/PenvaleFlasher.app/bin"_s);
    EXPECT_EQ(install(archive),
              u"This copy is not running from an app bundle, so it cannot replace itself."_s);

    EXPECT_TRUE(revealed.isEmpty());

    system.runningBundle = running;
    system.writable = [this](const QString& p) { return p != path(u"apps"_s); };
    EXPECT_EQ(install(archive),
              u"Nothing was changed: this app's folder ("_s + running +
                  u") is one you cannot change, so it cannot replace itself. The verified download "
                  u"has been shown in the file manager: unpack it in the app's place as a user who "
                  u"may change that folder, or use your system's own updates."_s);
    EXPECT_EQ(revealed, QStringList{archive});
    expectUntouched(archive);
}

TEST_F(InstallTest, RefusesArchivesWithoutOneSafeBundleAtTheTop) {
    const QByteArray program = "#!/bin/sh\n";
    const QList<QList<ZipEntry>> archives = {
        {{ZipEntry::folder, "extra/", {}, 0755},
         {ZipEntry::file, "extra/PenvaleFlasher.app/bin/PenvaleFlasher", program, 0755}},
        {{ZipEntry::file, "README", "no bundle here"}},
        {{ZipEntry::file, "PenvaleFlasher.app/bin/PenvaleFlasher", program, 0755},
         {ZipEntry::file, "../escaped", "out"}},
        {{ZipEntry::file, "PenvaleFlasher.app/bin/../../../escaped", "out"}},
        {{ZipEntry::file, path(u"escaped"_s).toUtf8(), "out"}},
        {{ZipEntry::link, "PenvaleFlasher.app/lib", "../../.."}},
        {{ZipEntry::link, "PenvaleFlasher.app/etc", "/etc"}},
        {{ZipEntry::link, "PenvaleFlasher.app/up", ".."},
         {ZipEntry::file, "PenvaleFlasher.app/up/x", "y"}},
        {},
    };
    int n = 0;
    for (const auto& entries : archives) {
        const QString archive = path(u"bad-%1.zip"_s.arg(n++));
        writeZip(archive, entries);
        EXPECT_EQ(install(archive), cannotUnpack) << n;
        expectUntouched(archive);
        EXPECT_FALSE(QFile::exists(path(u"escaped"_s))) << n;
        EXPECT_FALSE(QFile::exists(path(u"x"_s))) << n;
    }
    EXPECT_EQ(install(path(u"no-such.zip"_s)), cannotUnpack);
}

TEST_F(InstallTest, RefusesABundleWhoseSignatureDoesNotHold) {
    const QString bundle = makeBundle(path(u"new"_s), u"v2"_s);
    const QString unsignedArchive = pack(bundle);
    EXPECT_EQ(install(unsignedArchive), badSignature);
    expectUntouched(unsignedArchive);

    ASSERT_EQ(pvRelease({u"sign-bundle"_s, bundle, key("team")}), 0);
    const std::function<void()> breakings[] = {
        [&] { writeFile(bundle + u"/resources/marker"_s, "v3"); },
        [&] { writeFile(bundle + u"/resources/extra"_s, "unlisted"); },
        [&] { QDir(bundle).mkpath(u"empty"_s); },
        [&] {
            QFile::setPermissions(bundle + u"/resources/marker"_s,
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        },
        [&] { QFile::remove(bundle + u"/resources/marker"_s); },
    };
    for (const auto& breakIt : breakings) {
        QDir(path(u"new"_s)).removeRecursively();
        makeBundle(path(u"new"_s), u"v2"_s);
        ASSERT_EQ(pvRelease({u"sign-bundle"_s, bundle, key("team")}), 0);
        breakIt();
        const QString archive = pack(bundle);
        EXPECT_EQ(install(archive), badSignature);
        expectUntouched(archive);
    }
}

TEST_F(InstallTest, SignsNoBundleWithAControlCharacterInAName) {
    // Its signature file would hold a line the reader refuses.
    const QString bundle = makeBundle(path(u"new"_s), u"v2"_s);
    writeFile(bundle + u"/resources/a\tb"_s, "x");
    EXPECT_NE(pvRelease({u"sign-bundle"_s, bundle, key("team")}), 0);
    EXPECT_FALSE(QFile::exists(bundle + u"/signature"_s));
}

TEST_F(InstallTest, RefusesAnotherTeam) {
    EXPECT_NE(Updater::teamID(running), QString());
    const QString archive = release("other");
    EXPECT_EQ(install(archive), otherTeam);
    expectUntouched(archive);

    // An unsigned running copy has no team, which no signed bundle matches.
    QFile::remove(running + u"/signature"_s);
    EXPECT_EQ(Updater::teamID(running), QString());
    const QString ours = release("team");
    EXPECT_EQ(install(ours), otherTeam);
    expectUntouched(ours);
}

TEST_F(InstallTest, OfTwoBundlesInstallsOne) {
    const QString a = makeBundle(path(u"two"_s), u"a"_s, u"A.app"_s);
    const QString b = makeBundle(path(u"two"_s), u"b"_s, u"B.app"_s);
    for (const QString& bundle : {a, b})
        ASSERT_EQ(pvRelease({u"sign-bundle"_s, bundle, key("team")}), 0);
    const QString archive = path(u"two.zip"_s);
    // Both bundles at the archive's top.
    QList<ZipEntry> entries;
    for (const QString& bundle : {a, b}) {
        const QString name = QFileInfo(bundle).fileName();
        for (const char* rel : {"bin/PenvaleFlasher", "resources/marker", "signature"})
            entries.append({ZipEntry::file, (name + u'/' + QLatin1StringView(rel)).toUtf8(),
                            readFile(bundle + u'/' + QLatin1StringView(rel)),
                            QByteArray(rel).startsWith("bin") ? 0755 : 0644});
    }
    writeZip(archive, entries);
    EXPECT_EQ(install(archive), std::nullopt);
    const QByteArray marker = readFile(running + u"/resources/marker"_s);
    EXPECT_TRUE(marker == "a" || marker == "b") << marker.toStdString();
}

// An archive is held to its bundle's signature file while it is unpacked, so a small archive
// cannot fill the disk beside the running copy before the signature check refuses it.
TEST_F(InstallTest, UnpackingStopsAtWhatTheSignatureFileDoesNotList) {
    const QString bundle = makeBundle(path(u"new"_s), u"v2"_s);
    ASSERT_EQ(pvRelease({u"sign-bundle"_s, bundle, key("team")}), 0);
    const auto entry = [&](const char* rel, QByteArray content = {}) {
        return ZipEntry{ZipEntry::file, QByteArray("PenvaleFlasher.app/") + rel,
                        content.isNull() ? readFile(bundle + u'/' + QLatin1StringView(rel))
                                         : content,
                        QByteArray(rel).startsWith("bin") ? 0755 : 0644};
    };
    const QByteArray flood(64 << 20, '\0'); // compresses to a few tens of kilobytes
    struct Case {
        const char* what;
        QList<ZipEntry> entries;
        Platform::BundleUnpack verdict;
        const char* notWhole; // a file that must not be there whole
    } cases[] = {
        {"as signed",
         {entry("bin/PenvaleFlasher"), entry("resources/marker"), entry("signature")},
         Platform::BundleUnpack::unpacked,
         nullptr},
        {"an unlisted entry",
         {entry("signature"), entry("resources/flood", flood), entry("bin/PenvaleFlasher")},
         Platform::BundleUnpack::notAsSigned,
         "resources/flood"},
        {"a listed file larger than listed",
         {entry("bin/PenvaleFlasher"), entry("resources/marker", flood), entry("signature")},
         Platform::BundleUnpack::notAsSigned,
         "resources/marker"},
        {"no signature file",
         {entry("bin/PenvaleFlasher"), entry("resources/marker")},
         Platform::BundleUnpack::notAsSigned,
         "bin/PenvaleFlasher"},
        {"an entry beside the bundle",
         {entry("signature"), {ZipEntry::file, "flood", flood, 0644}},
         Platform::BundleUnpack::refused,
         nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString archive = path(u"case-%1.zip"_s.arg(n));
        const QString out = path(u"out-%1"_s.arg(n++));
        writeZip(archive, c.entries);
        QDir().mkpath(out);
        EXPECT_EQ(Platform::unpackBundle(archive, out), c.verdict) << c.what;
        if (c.notWhole) {
            const QFileInfo file(out + u"/PenvaleFlasher.app/"_s + QLatin1StringView(c.notWhole));
            EXPECT_TRUE(!file.exists() || file.size() < 1024) << c.what;
        }
        EXPECT_FALSE(QFile::exists(out + u"/flood"_s)) << c.what;
    }
    EXPECT_EQ(readFile(path(u"out-0/PenvaleFlasher.app/resources/marker"_s)), "v2");
}

TEST_F(InstallTest, AFullDiskWhileUnpackingIsARefusalNotADifferentBundle) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    // The program is listed with its size, and the disk has no room for it.
    const QString bundle = makeBundle(path(u"new"_s), u"v2"_s, u"PenvaleFlasher.app"_s,
                                      "#!/bin/sh\n#" + QByteArray(256 * 1024, 'x') + "\nexit 0\n");
    ASSERT_EQ(pvRelease({u"sign-bundle"_s, bundle, key("team")}), 0);
    const auto entry = [&](const char* rel) {
        return ZipEntry{ZipEntry::file, QByteArray("PenvaleFlasher.app/") + rel,
                        readFile(bundle + u'/' + QLatin1StringView(rel)), 0755};
    };
    writeZip(path(u"full.zip"_s), {entry("bin/PenvaleFlasher"), entry("signature")});
    const QString out = path(u"small"_s);
    QDir().mkpath(out);
    ASSERT_EQ(::mount("tmpfs", QFile::encodeName(out).constData(), "tmpfs", 0, "size=64k"), 0);
    const auto unmount = qScopeGuard([&] { ::umount(QFile::encodeName(out).constData()); });
    EXPECT_EQ(Platform::unpackBundle(path(u"full.zip"_s), out), Platform::BundleUnpack::refused);
}

TEST_F(InstallTest, ATeamKeyOfSmallOrderSignsNothing) {
    // The neutral point as the key and a signature of the neutral point and zero verify for
    // every message under the signature rule itself; such a bundle is never trusted.
    const QString bundle = makeBundle(path(u"new"_s), u"v2"_s);
    ASSERT_EQ(pvRelease({u"sign-bundle"_s, bundle, key("team")}), 0);
    QByteArray text = readFile(bundle + u"/signature"_s);
    const qsizetype keyAt = text.indexOf("key ") + 4;
    text.replace(keyAt, 64, "01" + QByteArray(62, '0'));
    const qsizetype signatureAt = text.lastIndexOf("signature ") + 10;
    text.replace(signatureAt, 128, "01" + QByteArray(126, '0'));
    writeFile(bundle + u"/signature"_s, text);
    EXPECT_FALSE(Platform::codeSignatureValid(bundle));
    EXPECT_EQ(install(pack(bundle)), badSignature);
}

TEST(BundleManifest, ListsEachKindWithItsSizeOrTarget) {
    const QByteArray key(64, 'a'), hash(64, 'b');
    const QByteArray manifest = "PenvaleBundle/1\nkey " + key + "\ndir 755 bin\nfile 755 " + hash +
                                " 17 bin/Penvale Flasher\nlink 777 ../bin/x resources/run now\n";
    const auto entries = BundleManifest::entries(manifest);
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 3u);
    EXPECT_EQ(entries->at("bin").kind, 'd');
    EXPECT_EQ(entries->at("bin/Penvale Flasher").kind, 'f');
    EXPECT_EQ(entries->at("bin/Penvale Flasher").size, 17);
    EXPECT_EQ(entries->at("resources/run now").target, "../bin/x");
    for (const QByteArray& bad : {QByteArray("PenvaleBundle/1\nkey x\nfile 644 ab -1 f\n"),
                                  QByteArray("PenvaleBundle/1\nkey x\nfifo 644 p\n"),
                                  QByteArray("PenvaleBundle/1\nkey x\ndir 755\n"),
                                  QByteArray("PenvaleBundle/1\nkey x\ndir 755 bin")})
        EXPECT_FALSE(BundleManifest::entries(bad)) << bad.toStdString();
}

// An entry's path must name something below the bundle's top: unpacking is never asked to make
// the top itself, or anything outside it, a link or a file.
TEST(BundleManifest, RefusesPathsOutsideTheBundleOrWithControlCharacters) {
    // As a fuzzer found it: the last line's path is empty, so it would name the bundle's root.
    const QByteArray found =
        "PenvaleBundle/1\nkey bde9c9827aa0cea2fffe 2 resources/marker\nlink 388 "
        "../bin/PenvaleFlasher "
        "resoca0cea2fffe 2 resources/bde9c6a77922922c42827aa0cea2ff2f2ca6bdc0b21d05f276a2183f3125bd"
        "f6l" +
        QByteArray(78, '\xba') +
        "asher,recc6ffe 2 resources/a marker\nlink 777 .envaleFla marker\nlink 777 .envaleFlashe "
        "\n";
    EXPECT_FALSE(BundleManifest::entries(found));

    unsigned char publicKey[32], secretKey[64];
    ASSERT_GE(sodium_init(), 0);
    crypto_sign_keypair(publicKey, secretKey);
    const QByteArray top = "PenvaleBundle/1\nkey " +
                           QByteArray(reinterpret_cast<char*>(publicKey), 32).toHex() +
                           "\ndir 755 bin\n";
    const auto signedFile = [&](const QByteArray& manifest) {
        const QByteArray digest = BundleManifest::digest(manifest);
        QByteArray signature(64, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(digest.constData()),
                             size_t(digest.size()), secretKey);
        return BundleManifest::compose(manifest, signature);
    };
    const QByteArray good = top + "link 777 x bin/y\n";
    ASSERT_TRUE(BundleManifest::entries(good));
    ASSERT_TRUE(BundleManifest::parseVerified(signedFile(good)));

    const QByteArray hash(64, 'b');
    for (const QByteArray& line :
         {QByteArray("link 777 ../bin/x "), QByteArray("dir 755 /etc"), QByteArray("dir 755 bin/"),
          QByteArray("dir 755 bin//lib"), QByteArray("dir 755 ."), QByteArray("dir 755 bin/./lib"),
          QByteArray("link 777 x .."), QByteArray("file 644 " + hash + " 1 bin/../../etc"),
          QByteArray("file 644 " + hash + " 1 bin/a\tb"), QByteArray("dir 755 bin/a\rb"),
          QByteArray("dir 755 bin/a\x7f"
                     "b"),
          QByteArray("link 777 x bin/\x1b[2J")}) {
        const QByteArray manifest = top + line + '\n';
        EXPECT_FALSE(BundleManifest::entries(manifest)) << line.toStdString();
        EXPECT_FALSE(BundleManifest::parseVerified(signedFile(manifest))) << line.toStdString();
    }
}

TEST(UnpackLimits, TotalSizeAndEntriesAreCapped) {
    QTemporaryDir dir;
    const QString archive = dir.filePath(u"big.zip"_s);
    QList<ZipEntry> entries;
    for (int i = 0; i < 5; i++)
        entries.append({ZipEntry::file, "f" + QByteArray::number(i), QByteArray(1000, 'x')});
    entries.append({ZipEntry::link, "inside", "f1"});
    writeZip(archive, entries);
    const auto unpack = [&](int64_t bytes, int64_t count) {
        const QString out = dir.filePath(u"out-%1-%2"_s.arg(bytes).arg(count));
        QDir().mkpath(out);
        return Platform::unpackArchive(archive, out, {bytes, count});
    };
    EXPECT_TRUE(unpack(5000, 6));
    EXPECT_FALSE(unpack(4999, 6));
    EXPECT_FALSE(unpack(5000, 5));
    EXPECT_EQ(QFileInfo(dir.filePath(u"out-5000-6/inside"_s)).symLinkTarget(),
              dir.filePath(u"out-5000-6/f1"_s));
}

} // namespace
