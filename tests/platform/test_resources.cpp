// Finding the writer and the images from the executable's folder, in each layout a copy of the
// application can be in: the build tree, a bundle, an installed prefix.
#include "platform/Resources.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Each test gets a fresh temporary folder, lays out empty files in it as one kind of copy would
// have them, and asks what is found from a given executable folder. Only names and places matter
// to these lookups, never contents.
class Layout : public ::testing::Test {
protected:
    QString path(const QString& relative) const { return dir.path() + u'/' + relative; }

    void make(const QStringList& files) const {
        for (const QString& relative : files) {
            // Opening a file for writing creates the file but not its parent folders, so those
            // come first; if that fails, the open below reports it.
            QDir().mkpath(QFileInfo(path(relative)).path());
            QFile file(path(relative));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
    }

    // The resource folder and writer seen from the executable folder bin, relative to dir.
    std::pair<QString, QString> found(const QString& bin, const QString& given = {}) const {
        const auto folder = Platform::resourceFolderFor(given, path(bin));
        if (!folder) return {};
        // Cuts by length, so it holds only for results below dir: with dir /tmp/x,
        // /tmp/x/app/resources loses seven characters and becomes app/resources.
        return {folder->mid(dir.path().size() + 1),
                Platform::writerPath(*folder).mid(dir.path().size() + 1)};
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(Layout, BundleAndBuildTreeKeepTheWriterBesideTheImages) {
    make({u"app/bin/PenvaleFlasher"_s, u"app/resources/pv-writer"_s,
          u"app/resources/images/a.img.gz"_s});
    EXPECT_EQ(found(u"app/bin"_s), (std::pair{u"app/resources"_s, u"app/resources/pv-writer"_s}));
    // Asked before the icon exists and again after, so the answer has to come from the disk at
    // each call.
    EXPECT_EQ(Platform::iconThemeFolder(path(u"app/resources"_s)), std::nullopt);
    make({u"app/resources/icons/hicolor/scalable/apps/org.penvale.flasher.svg"_s});
    EXPECT_EQ(Platform::iconThemeFolder(path(u"app/resources"_s)), path(u"app/resources/icons"_s));
}

TEST_F(Layout, InstalledCopyTakesTheWriterFromLibexec) {
    make({u"usr/bin/PenvaleFlasher"_s, u"usr/share/penvale-flasher/images/a.img.gz"_s,
          u"usr/libexec/penvale-flasher/pv-writer"_s});
    // writerPath() gets only the share folder, so it has to reach libexec from there, under the
    // same prefix.
    EXPECT_EQ(found(u"usr/bin"_s), (std::pair{u"usr/share/penvale-flasher"_s,
                                              u"usr/libexec/penvale-flasher/pv-writer"_s}));
    // Here the icons lie beside the application's share folder, not inside it as in a bundle.
    make({u"usr/share/icons/hicolor/scalable/apps/org.penvale.flasher.svg"_s});
    EXPECT_EQ(Platform::iconThemeFolder(path(u"usr/share/penvale-flasher"_s)),
              path(u"usr/share/icons"_s));
    // A writer left in the share folder by an older layout is not the one the polkit action
    // names, so the libexec one is taken.
    make({u"usr/share/penvale-flasher/pv-writer"_s});
    EXPECT_EQ(found(u"usr/bin"_s).second, u"usr/libexec/penvale-flasher/pv-writer"_s);
}

TEST_F(Layout, MissingWriterIsNamedWhereItShouldBe) {
    make({u"opt/bin/PenvaleFlasher"_s, u"opt/share/penvale-flasher/images/a.img.gz"_s,
          u"opt/share/penvale-flasher/pv-writer"_s});
    EXPECT_EQ(found(u"opt/bin"_s).second, u"opt/share/penvale-flasher/pv-writer"_s);
    // The path stays the same once the file is gone: a returned writer path is no proof that the
    // writer exists. The images alone still make the folder count as found.
    QFile::remove(path(u"opt/share/penvale-flasher/pv-writer"_s));
    EXPECT_EQ(found(u"opt/bin"_s).second, u"opt/share/penvale-flasher/pv-writer"_s);
}

TEST_F(Layout, GivenFolderComesFirstAndNothingIsNone) {
    make({u"app/bin/PenvaleFlasher"_s, u"app/resources/pv-writer"_s, u"mine/pv-writer"_s});
    // The given folder wins over app/resources although it holds no images.
    EXPECT_EQ(found(u"app/bin"_s, path(u"mine"_s)), (std::pair{u"mine"_s, u"mine/pv-writer"_s}));
    EXPECT_EQ(found(u"app/bin"_s, path(u"absent"_s)).first, u"app/resources"_s);
    // app/resources still exists next door, but the search from bare/bin must not stray into
    // another copy's folders.
    make({u"bare/bin/PenvaleFlasher"_s});
    EXPECT_EQ(Platform::resourceFolderFor({}, path(u"bare/bin"_s)), std::nullopt);
}

TEST_F(Layout, AModuleIsBesideTheExecutableOrInTheInstalledLibFolder) {
    const QString module = u"penvale-flasher-desktop.so"_s;
    const auto foundModule = [&](const QString& bin) {
        const auto file = Platform::moduleFileFor(module, path(bin));
        return file ? file->mid(dir.path().size() + 1) : QString();
    };
    // Three copies stand side by side, and each may find only its own module; bare has none.
    make({u"build/PenvaleFlasher/PenvaleFlasher"_s, u"build/PenvaleFlasher/"_s + module,
          u"usr/bin/PenvaleFlasher"_s, u"usr/lib/penvale-flasher/"_s + module,
          u"bare/bin/PenvaleFlasher"_s});
    EXPECT_EQ(foundModule(u"build/PenvaleFlasher"_s), u"build/PenvaleFlasher/"_s + module);
    EXPECT_EQ(foundModule(u"usr/bin"_s), u"usr/lib/penvale-flasher/"_s + module);
    EXPECT_EQ(foundModule(u"bare/bin"_s), QString());
    // With no executable folder to start from there is no answer. This checks the optional itself,
    // which foundModule turns into an empty string.
    EXPECT_EQ(Platform::moduleFileFor(module, {}), std::nullopt);
}
