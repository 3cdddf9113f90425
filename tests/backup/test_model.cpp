// The Backup tab's model: its status texts through a drive's life, the warning and its
// seriousness for every kind of result, runs from the tab, and the pinned drive list.
#include "BackupFixture.h"
#include "backup/BackupModel.h"
#include "backup/CloudSync.h"

#include <QLocale>
#include <QSettings>

using namespace Qt::StringLiterals;

struct BackupModelProbe {
    static void show(BackupModel& model, const BackupResult& result) { model.show(result); }
};

namespace {

class ModelTest : public BackupTest {
protected:
    ModelTest() { settings.clear(); }
    ~ModelTest() override {
        Backup::start({}, {});
        Backup::Seams::waitForAutomaticRuns();
        settings.clear();
    }

    BackupResult failing(QStringList failed) {
        BackupResult r;
        r.copied = 1;
        r.bytes = 10;
        r.failed = std::move(failed);
        return r;
    }

    QSettings settings{u"Penvale"_s, u"PenvaleFlasher"_s};
};

} // namespace

TEST_F(ModelTest, StatusThroughADrivesLife) {
    BackupModel model;
    EXPECT_EQ(model.status(), BackupModel::plugInText);
    EXPECT_EQ(model.destination(), QString());
    EXPECT_TRUE(model.automatic());
    EXPECT_TRUE(model.warningIsSerious());

    model.choose(dest.path());
    model.rescan(); // no drive mounted
    EXPECT_EQ(model.status(), BackupModel::plugInText);
    EXPECT_EQ(settings.value(u"backupDestination"_s).toString(), dest.path());

    model.setDestination(QString());
    MountedDrives mounted({drive.root()});
    model.rescan();
    ASSERT_EQ(model.volumes().size(), 1);
    EXPECT_EQ(model.selection(), drive.root());
    EXPECT_EQ(model.volume()->root, drive.root());
    EXPECT_EQ(model.status(), BackupModel::chooseText);

    model.choose(dest.path());
    EXPECT_EQ(model.status(), BackupModel::readyText);

    BackupModelProbe::show(model, failing({}));
    const QString report = model.status();
    EXPECT_TRUE(report.startsWith(u"Copied 1 file (10 bytes), each one verified.\n"_s));
    const QString folder = Backup::backupFolder(*model.volume(), dest.path());
    EXPECT_TRUE(report.endsWith(u"  -  "_s + folder)) << qPrintable(report);
    QTemporaryDir other;
    model.choose(other.path()); // a run's report stays
    EXPECT_EQ(model.status(), report);
}

TEST_F(ModelTest, WarningsAndTheirSeriousness) {
    BackupModel model;
    MountedDrives mounted({drive.root()});
    model.rescan();

    BackupModelProbe::show(model, failing({u"a.md (could not read it on the drive)"_s}));
    EXPECT_EQ(model.warning(),
              u"One copy could not be verified: a.md (could not read it on the drive)"_s);
    EXPECT_TRUE(model.warningIsSerious());
    BackupModelProbe::show(model, failing({u"a.md (x)"_s, u"b.md (y)"_s}));
    EXPECT_EQ(model.warning(), u"2 copies could not be verified: a.md (x); b.md (y)"_s);

    // A clean run into a running client's folder: a note, not a problem.
    computer.folder(u"Dropbox"_s);
    model.choose(computer.home() + u"/Dropbox"_s);
    computer.running = {u"dropbox"_s};
    BackupModelProbe::show(model, failing({}));
    EXPECT_EQ(model.warning(),
              u"The copies reach Dropbox's folder and Dropbox uploads them. Linux does not report "
              u"whether that succeeded, so check Dropbox itself if it matters."_s);
    EXPECT_FALSE(model.warningIsSerious());

    // The result's own warning comes first and is serious.
    BackupResult warned = failing({});
    warned.warning =
        u"The disk holding your copies has only 1.0 MB free. Copies will start failing soon."_s;
    BackupModelProbe::show(model, warned);
    EXPECT_EQ(model.warning(), warned.warning);
    EXPECT_TRUE(model.warningIsSerious());

    // iCloud Drive gets no note; nothing else to say clears the warning.
    computer.folder(u"Library/Mobile Documents/com~apple~CloudDocs"_s);
    model.choose(computer.home() + u"/Library/Mobile Documents/com~apple~CloudDocs"_s);
    model.setWarningIsSerious(false);
    BackupModelProbe::show(model, failing({}));
    EXPECT_EQ(model.warning(), std::nullopt);
    EXPECT_FALSE(model.warningIsSerious()); // keeps its value
}

TEST_F(ModelTest, FailedRunShowsTheReasonAndTheTimeWithoutAFolder) {
    BackupModel model;
    MountedDrives mounted({drive.root()});
    model.rescan();
    model.choose(dest.path());
    BackupResult r;
    r.error = u"no folder chosen"_s;
    BackupModelProbe::show(model, r);
    EXPECT_TRUE(model.status().startsWith(u"Backup failed: no folder chosen\n"_s));
    EXPECT_FALSE(model.status().contains(u"  -  "_s));
    EXPECT_FALSE(model.status().contains(dest.path()));
    EXPECT_GT(model.status().size(), u"Backup failed: no folder chosen\n"_s.size() + 5);
}

TEST_F(ModelTest, RunFromTheTabAndDeepCheck) {
    BackupModel model;
    MountedDrives mounted({drive.root()});
    model.rescan();
    model.runNow(false); // no destination: nothing
    EXPECT_FALSE(model.busy());

    model.choose(dest.path());
    model.setWarning(u"old"_s);
    model.runNow(false);
    EXPECT_TRUE(model.busy());
    EXPECT_EQ(model.status(), BackupModel::copyingText);
    EXPECT_EQ(model.warning(), std::nullopt);
    ASSERT_TRUE(waitFor([&] { return !model.busy(); }, 20000));
    EXPECT_TRUE(model.status().startsWith(u"Copied "_s)) << qPrintable(model.status());

    model.runNow(true);
    EXPECT_EQ(model.status(), BackupModel::checkingText);
    ASSERT_TRUE(waitFor([&] { return !model.busy(); }, 20000));
    EXPECT_TRUE(model.status().contains(u"Re-checked "_s));
}

TEST_F(ModelTest, TheTabStillBacksUpWithAutomaticOff) {
    settings.setValue(u"backupAutomatic"_s, false);
    BackupModel model;
    EXPECT_FALSE(model.automatic());
    MountedDrives mounted({drive.root()});
    model.rescan();
    model.start();
    model.choose(dest.path());
    model.runNow(false);
    ASSERT_TRUE(waitFor([&] { return !model.busy(); }, 20000));
    EXPECT_TRUE(
        QFileInfo::exists(Backup::backupFolder(*model.volume(), dest.path()) + u"/novel.md"_s));
}

TEST_F(ModelTest, AutomaticResultsReachTheModel) {
    Backup::Seams::hooks().repeatInterval = std::chrono::milliseconds(100);
    BackupModel model;
    MountedDrives mounted({drive.root()});
    model.rescan();
    model.choose(dest.path());
    model.start();
    ASSERT_TRUE(waitFor([&] { return model.status().startsWith(u"Copied "_s); }, 20000));
    EXPECT_FALSE(model.busy());
}

TEST_F(ModelTest, PinnedKeepsThePlacedDrivesButRefreshesTheRest) {
    BackupModel model;
    model.setPinned(true);
    model.setVolumes({{u"/placed"_s, u"Placed"_s, true}});
    model.setSelection(u"/placed"_s);
    computer.folder(u"Dropbox"_s);
    MountedDrives mounted({drive.root()});
    model.rescan();
    EXPECT_EQ(model.volumes().size(), 1);
    EXPECT_EQ(model.selection(), u"/placed"_s);
    EXPECT_EQ(model.services(),
              (QList<CloudFolder>{{u"Dropbox"_s, computer.home() + u"/Dropbox"_s}}));
    EXPECT_EQ(model.status(), BackupModel::chooseText);
}

TEST_F(ModelTest, RevealOpensTheDrivesBackupFolder) {
    BackupModel model;
    QStringList shown;
    model.reveal = [&](const QString& folder) { shown.append(folder); };
    model.revealFolder(); // no destination: nothing
    EXPECT_TRUE(shown.isEmpty());
    model.choose(dest.path());
    model.revealFolder();
    MountedDrives mounted({drive.root()});
    model.rescan();
    model.revealFolder();
    const QString folder = Backup::backupFolder(*model.volume(), dest.path());
    EXPECT_EQ(shown, (QStringList{dest.path(), folder}));
    EXPECT_TRUE(QFileInfo(folder).isDir());
}
