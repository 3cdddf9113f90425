// Finding the writer and the images from the executable's folder, in each layout a copy of the
// application can be in: the build tree, a bundle, an installed prefix.
#include "platform/Resources.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class Layout : public ::testing::Test {
protected:
    QString path(const QString& relative) const { return dir.path() + u'/' + relative; }

    void make(const QStringList& files) const {
        for (const QString& relative : files) {
            QDir().mkpath(QFileInfo(path(relative)).path());
            QFile file(path(relative));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
    }

    // The resource folder and writer seen from the executable folder bin, relative to dir.
    std::pair<QString, QString> found(const QString& bin, const QString& given = {}) const {
        const auto folder = Platform::resourceFolderFor(given, path(bin));
        if (!folder) return {};
        return {folder->mid(dir.path().size() + 1),
                Platform::writerPath(*folder).mid(dir.path().size() + 1)};
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(Layout, BundleAndBuildTreeKeepTheWriterBesideTheImages) {
    make({"app/bin/PenvaleFlasher", "app/resources/pv-writer", "app/resources/images/a.img.gz"});
    EXPECT_EQ(found("app/bin"), (std::pair{u"app/resources"_s, u"app/resources/pv-writer"_s}));
    EXPECT_EQ(Platform::iconThemeFolder(path("app/resources")), std::nullopt);
    make({"app/resources/icons/hicolor/scalable/apps/org.penvale.flasher.svg"});
    EXPECT_EQ(Platform::iconThemeFolder(path("app/resources")), path("app/resources/icons"));
}

TEST_F(Layout, InstalledCopyTakesTheWriterFromLibexec) {
    make({"usr/bin/PenvaleFlasher", "usr/share/penvale-flasher/images/a.img.gz",
          "usr/libexec/penvale-flasher/pv-writer"});
    EXPECT_EQ(found("usr/bin"), (std::pair{u"usr/share/penvale-flasher"_s,
                                           u"usr/libexec/penvale-flasher/pv-writer"_s}));
    make({"usr/share/icons/hicolor/scalable/apps/org.penvale.flasher.svg"});
    EXPECT_EQ(Platform::iconThemeFolder(path("usr/share/penvale-flasher")),
              path("usr/share/icons"));
    // A writer left in the share folder by an older layout is not the one the polkit action
    // names, so the libexec one is taken.
    make({"usr/share/penvale-flasher/pv-writer"});
    EXPECT_EQ(found("usr/bin").second, u"usr/libexec/penvale-flasher/pv-writer"_s);
}

TEST_F(Layout, MissingWriterIsNamedWhereItShouldBe) {
    make({"opt/bin/PenvaleFlasher", "opt/share/penvale-flasher/images/a.img.gz",
          "opt/share/penvale-flasher/pv-writer"});
    EXPECT_EQ(found("opt/bin").second, u"opt/share/penvale-flasher/pv-writer"_s);
    QFile::remove(path("opt/share/penvale-flasher/pv-writer"));
    EXPECT_EQ(found("opt/bin").second, u"opt/share/penvale-flasher/pv-writer"_s);
}

TEST_F(Layout, GivenFolderComesFirstAndNothingIsNone) {
    make({"app/bin/PenvaleFlasher", "app/resources/pv-writer", "mine/pv-writer"});
    EXPECT_EQ(found("app/bin", path("mine")), (std::pair{u"mine"_s, u"mine/pv-writer"_s}));
    EXPECT_EQ(found("app/bin", path("absent")).first, u"app/resources"_s);
    make({"bare/bin/PenvaleFlasher"});
    EXPECT_EQ(Platform::resourceFolderFor({}, path("bare/bin")), std::nullopt);
}

TEST_F(Layout, AModuleIsBesideTheExecutableOrInTheInstalledLibFolder) {
    const QString module = u"penvale-flasher-desktop.so"_s;
    const auto foundModule = [&](const QString& bin) {
        const auto file = Platform::moduleFileFor(module, path(bin));
        return file ? file->mid(dir.path().size() + 1) : QString();
    };
    make({"build/PenvaleFlasher/PenvaleFlasher", "build/PenvaleFlasher/" + module,
          "usr/bin/PenvaleFlasher", "usr/lib/penvale-flasher/" + module,
          "bare/bin/PenvaleFlasher"});
    EXPECT_EQ(foundModule("build/PenvaleFlasher"), u"build/PenvaleFlasher/"_s + module);
    EXPECT_EQ(foundModule("usr/bin"), u"usr/lib/penvale-flasher/"_s + module);
    EXPECT_EQ(foundModule("bare/bin"), QString());
    EXPECT_EQ(Platform::moduleFileFor(module, {}), std::nullopt);
}
