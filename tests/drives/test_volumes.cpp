// Which mounted volumes are drives, in which grade, under which name, in which order.
#include "drives/Drive.h"
#include "drives/Volumes.h"

#include "Promptly.h"
#include "TestDrive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// ASSERT_EQ leaves just this helper on failure, and the calling test runs on, so a failed
// provision may be followed by further failures.
void provision(const TestDrive& drive) {
    ASSERT_EQ(Drive::provision(drive.root(), Drive::Existing::keep), PvError::ok);
}

QList<PvVolume> scanOne(const TestDrive& drive) {
    // mounted is not read again, but it has to be a named local: a temporary would be destroyed
    // before scan() runs.
    MountedDrives mounted{drive.root()};
    return Volumes::scan();
}

// Takes the text after the last slash, which would be empty if the root ended in one.
QString lastComponent(const TestDrive& drive) {
    return drive.root().section(u'/', -1);
}

} // namespace

TEST(Volumes, NothingMountedGivesNoDrives) {
    EXPECT_TRUE(Volumes::scan().isEmpty());
}

TEST(Volumes, MarksDecideWhetherAndHowAVolumeIsADrive) {
    struct Case {
        const char* what;
        QStringList files;
        QStringList folders;
        bool key;
        std::optional<bool> provisioned; // none: not a drive
    };
    const QString welcome = u"Welcome to Penvale.md"_s;
    // Besides a key, two things mark a drive: stats.db, or the welcome document together with
    // anything named fonts, be it a file or a folder. Either alone gives an unprovisioned drive,
    // and a key makes it provisioned whatever else is there.
    const Case cases[] = {
        {"an ordinary volume", {u"notes.txt"_s}, {u"Documents"_s}, false, std::nullopt},
        {"a drive key and nothing else", {}, {}, true, true},
        {"stats.db without a key", {u"stats.db"_s}, {}, false, false},
        {"a fresh image", {welcome}, {u"fonts"_s}, false, false},
        {"a fresh image whose fonts is a file", {welcome, u"fonts"_s}, {}, false, false},
        {"fonts without the welcome document", {}, {u"fonts"_s}, false, std::nullopt},
        {"the welcome document without fonts", {welcome}, {}, false, std::nullopt},
        {"stats.bak alone", {u"stats.bak"_s}, {}, false, std::nullopt},
        {"a key beside every other mark", {u"stats.db"_s, welcome}, {u"fonts"_s}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestDrive drive;
        // The content is a single "x", so a stats.db counts by its presence and not by being a
        // valid record.
        for (const QString& file : c.files) drive.write(file, "x");
        for (const QString& folder : c.folders) drive.makeFolder(folder);
        if (c.key) provision(drive);

        const QList<PvVolume> found = scanOne(drive);
        // This asks whether the optional holds a value, not whether the value is true. A case
        // expecting an unprovisioned drive holds false and goes on to the comparison below.
        if (!c.provisioned) {
            EXPECT_TRUE(found.isEmpty());
            continue;
        }
        ASSERT_EQ(found.size(), 1);
        EXPECT_EQ(found[0], (PvVolume{drive.root(), lastComponent(drive), *c.provisioned}));
    }
}

TEST(Volumes, KeepsThePlatformOrder) {
    TestDrive first, ordinary, second;
    provision(second);
    first.write(u"stats.db"_s, "x");
    // The mount order differs from the order in which the folders were created, and an ordinary
    // volume sits between the two drives. Dropping it must not disturb the order of the others.
    MountedDrives mounted{second.root(), ordinary.root(), first.root()};
    const QList<PvVolume> found = Volumes::scan();
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].root, second.root());
    EXPECT_TRUE(found[0].provisioned);
    EXPECT_EQ(found[1].root, first.root());
    EXPECT_FALSE(found[1].provisioned);
}

TEST(Volumes, NamesAreThePlatformsElseTheLastPathComponent) {
    TestDrive labelled, unlabelled;
    provision(labelled);
    provision(unlabelled);
    const QList<PvVolume> found =
        Volumes::scan({{labelled.root(), u"PENVALE"_s}, {unlabelled.root(), QString()}});
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].name, u"PENVALE"_s);
    EXPECT_EQ(found[1].name, lastComponent(unlabelled));
}

TEST(Volumes, AVolumeThatVanishedIsSkipped) {
    // Declared outside the inner block so that the path outlives the folder it names.
    QString gone;
    {
        TestDrive drive;
        gone = drive.root();
    }
    EXPECT_TRUE(Volumes::scan({{gone, u"PENVALE"_s}}).isEmpty());
}

// The scan runs on the window's thread: a FIFO where the key should be must not
// hold it up, and a key reached through a link does not make a drive.
TEST(Volumes, AFifoOrALinkAtTheKeyIsNoKey) {
    TestDrive drive, elsewhere;
    provision(elsewhere);
    // stats.db keeps the volume listed in both halves of the test. An ignored key then shows as
    // provisioned false, where an empty list could have other causes.
    drive.write(u"stats.db"_s, "x");
    drive.makeFolder(u".pv"_s);
    const std::string key = drive.path(u".pv/drive.key"_s).toStdString();
    ASSERT_EQ(mkfifo(key.c_str(), 0600), 0);
    QList<PvVolume> found;
    EXPECT_TRUE(returnsPromptly([&] { found = scanOne(drive); }, {key}));
    EXPECT_EQ(found, (QList<PvVolume>{{drive.root(), lastComponent(drive), false}}));

    // The second half puts the link one level higher: .pv itself points to a folder with a genuine
    // key. The key file at the end is a regular one, so checking just the last path component
    // would accept it.
    drive.remove(u".pv"_s);
    std::filesystem::create_directory_symlink(elsewhere.path(u".pv"_s).toStdString(),
                                              drive.path(u".pv"_s).toStdString());
    EXPECT_EQ(scanOne(drive), (QList<PvVolume>{{drive.root(), lastComponent(drive), false}}));
}
