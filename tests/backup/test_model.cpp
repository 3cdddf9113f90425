// The Backup tab's model: its status texts through a drive's life, the warning and its
// seriousness for every kind of result, runs from the tab and automatic results beside them,
// and the pinned drive list.
#include "BackupFixture.h"
#include "backup/BackupModel.h"
#include "backup/CloudSync.h"
#include "common/Settings.h"
#include "common/Workers.h"

#include <QMutex>
#include <QScopeGuard>
#include <QWaitCondition>

#include <memory>
#include <thread>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Each test builds its own model from these members and the base fixture's, so the model, a local
// of the test body, is gone before the settings and workers it was given.
class ModelTest : public BackupTest {
protected:
    // The counts stay fixed at 1 file and 10 bytes, which the expected report texts rely on. With
    // an empty list the result is a clean run, and the tests use it that way too.
    BackupResult failing(QStringList failed) {
        BackupResult r;
        r.copied = 1;
        r.bytes = 10;
        r.failed = std::move(failed);
        return r;
    }

    // Declared before the settings so that the folder outlives the object whose file lies in it,
    // since members are destroyed in reverse order.
    QTemporaryDir config;
    Settings settings{config.filePath(u"settings.ini"_s)};
    Workers workers;
};

// Holds the re-check of two runs at once: the first thread that gets there (the automatic run)
// at one gate, any other (the tab's run) at the other, each until opened.
class Gates {
public:
    // The values also index inside_ and open_, so they have to stay 0 and 1.
    enum Which { first, other };

    // Called on the runs' own threads. Until arm() it returns at once and records no thread, so an
    // earlier run cannot take the first gate.
    void pass() {
        QMutexLocker lock(&mutex_);
        if (!armed_) return;
        // The first caller after arming is remembered by its thread id. Later calls from that
        // thread use the first gate, and calls from a different thread use the other.
        if (!firstThread_) firstThread_ = std::this_thread::get_id();
        const Which which = *firstThread_ == std::this_thread::get_id() ? first : other;
        // Set before the wait so that a test can see the thread has arrived. The wait gives up the
        // mutex, which lets inside(), open() and the second thread in, and the loop sends a thread
        // back to sleep when the wake-up was for the other gate.
        inside_[which] = true;
        while (!open_[which]) opened_.wait(&mutex_);
    }
    void arm() {
        QMutexLocker lock(&mutex_);
        armed_ = true;
    }
    // Stays true once a thread has arrived, even after it has gone through.
    bool inside(Which which) {
        QMutexLocker lock(&mutex_);
        return inside_[which];
    }
    // A gate is never closed again, so opening it before a thread arrives lets that thread pass
    // without waiting.
    void open(Which which) {
        QMutexLocker lock(&mutex_);
        open_[which] = true;
        opened_.wakeAll();
    }

private:
    QMutex mutex_;
    QWaitCondition opened_;
    bool armed_ = false;
    std::optional<std::thread::id> firstThread_;
    bool inside_[2] = {false, false};
    bool open_[2] = {false, false};
};

} // namespace

TEST_F(ModelTest, StatusThroughADrivesLife) {
    BackupModel model(settings, workers, env);
    EXPECT_EQ(model.status(), DriveChoice::plugInText());
    EXPECT_EQ(model.destination(), QString());
    EXPECT_TRUE(model.automatic());
    EXPECT_TRUE(model.warningIsSerious());

    // Chosen with no drive present: the status still asks for one, but the destination is already
    // stored in the settings.
    model.choose(dest.path());
    model.rescan(); // no drive mounted
    EXPECT_EQ(model.status(), DriveChoice::plugInText());
    EXPECT_EQ(settings.backupDestination(), dest.path());

    // Clears the destination stored above. Otherwise the mounted drive would find one already
    // chosen and the status would not ask for it.
    model.setDestination(QString());
    MountedDrives mounted({drive.root()});
    model.rescan();
    ASSERT_EQ(model.drives().volumes().size(), 1);
    EXPECT_EQ(model.drives().root(), drive.root());
    EXPECT_EQ(model.drives().volume()->root, drive.root());
    EXPECT_EQ(model.status(), BackupModel::chooseText());

    model.choose(dest.path());
    EXPECT_EQ(model.status(), BackupModel::readyText());

    model.showResult(failing({}));
    const QString report = model.status();
    EXPECT_TRUE(report.startsWith(u"Copied 1 file (10 bytes), each one verified.\n"_s));
    const QString folder = Backup::backupFolder(*model.drives().volume(), dest.path());
    EXPECT_TRUE(report.endsWith(u"  -  "_s + folder)) << qPrintable(report);
    QTemporaryDir other;
    model.choose(other.path()); // a run's report stays
    EXPECT_EQ(model.status(), report);
}

TEST_F(ModelTest, WarningsAndTheirSeriousness) {
    BackupModel model(settings, workers, env);
    MountedDrives mounted({drive.root()});
    model.rescan();

    model.showResult(failing({u"a.md (could not read it on the drive)"_s}));
    EXPECT_EQ(model.warning(),
              u"One copy could not be verified: a.md (could not read it on the drive)"_s);
    EXPECT_TRUE(model.warningIsSerious());
    model.showResult(failing({u"a.md (x)"_s, u"b.md (y)"_s}));
    EXPECT_EQ(model.warning(), u"2 copies could not be verified: a.md (x); b.md (y)"_s);
    // Names from the drive are shown as they are, even where they look like a text's markers.
    model.showResult(failing({u"50%1.md (x)"_s, u"b%2.md (y)"_s, u"c.md (z)"_s, u"d.md (w)"_s}));
    // The first three of the four names are listed and the remaining 4 - 3 = 1 is only counted. A
    // chained arg() would take the %1 and %2 inside the names for its own markers.
    EXPECT_EQ(model.warning(), u"4 copies could not be verified: 50%1.md (x); b%2.md (y); c.md "
                               u"(z) … and 1 more."_s);

    // A clean run into a running client's folder: a note, not a problem.
    computer.folder(u"Dropbox"_s);
    model.choose(computer.home() + u"/Dropbox"_s);
    computer.running = {u"dropbox"_s};
    model.showResult(failing({}));
    EXPECT_EQ(model.warning(),
              u"The copies reach Dropbox's folder and Dropbox uploads them. Linux does not report "
              u"whether that succeeded, so check Dropbox itself if it matters."_s);
    // The failures above had left this true, so the note itself must have lowered it.
    EXPECT_FALSE(model.warningIsSerious());
    // The run's own notes come before it, also as a note.
    BackupResult noted = failing({});
    noted.notes = {u"Passed over 1 link, special file or other disk on the drive: only its own "
                   u"files are backed up."_s};
    model.showResult(noted);
    EXPECT_TRUE(model.warning()->startsWith(noted.notes[0] + u" The copies reach Dropbox's"_s));
    EXPECT_FALSE(model.warningIsSerious());

    // The result's own warning comes first and is serious.
    BackupResult warned = failing({});
    warned.warning =
        u"The disk holding your copies has only 1.0 MB free. Copies will start failing soon."_s;
    model.showResult(warned);
    // Dropbox is still the destination and still running, yet the text is exactly the result's own
    // warning, without the upload note after it.
    EXPECT_EQ(model.warning(), warned.warning);
    EXPECT_TRUE(model.warningIsSerious());

    // iCloud Drive gets no note; nothing else to say clears the warning.
    computer.folder(u"Library/Mobile Documents/com~apple~CloudDocs"_s);
    model.choose(computer.home() + u"/Library/Mobile Documents/com~apple~CloudDocs"_s);
    // The result before left this true. It is set to false by hand so that a later result raising
    // it again would show.
    model.setWarningIsSerious(false);
    model.showResult(failing({}));
    EXPECT_EQ(model.warning(), std::nullopt);
    EXPECT_FALSE(model.warningIsSerious()); // keeps its value
}

TEST_F(ModelTest, FailedRunShowsTheReasonAndTheTimeWithoutAFolder) {
    BackupModel model(settings, workers, env);
    MountedDrives mounted({drive.root()});
    model.rescan();
    model.choose(dest.path());
    BackupResult r;
    r.error = u"no folder chosen"_s;
    model.showResult(r);
    EXPECT_TRUE(model.status().startsWith(u"Backup failed: no folder chosen\n"_s));
    // A drive and a destination are both set, so a folder could be worked out; a failed run leaves
    // it out all the same.
    EXPECT_FALSE(model.status().contains(u"  -  "_s));
    EXPECT_FALSE(model.status().contains(dest.path()));
    // More than five characters have to follow the reason's line, which is where the time stands.
    EXPECT_GT(model.status().size(), u"Backup failed: no folder chosen\n"_s.size() + 5);
}

TEST_F(ModelTest, RunFromTheTabAndDeepCheck) {
    BackupModel model(settings, workers, env);
    MountedDrives mounted({drive.root()});
    model.rescan();
    model.runNow(BackupModel::Run::ordinary); // no destination: nothing
    EXPECT_FALSE(model.busy());

    model.choose(dest.path());
    model.setWarning(u"old"_s);
    model.runNow(BackupModel::Run::ordinary);
    // Busy, the copying text and the cleared warning are checked straight after the call, before
    // waiting, so runNow() must set them itself and not leave them to the run.
    EXPECT_TRUE(model.busy());
    EXPECT_EQ(model.status(), BackupModel::copyingText());
    EXPECT_EQ(model.warning(), std::nullopt);
    ASSERT_TRUE(eventually([&] { return !model.busy(); }, 20000));
    EXPECT_TRUE(model.status().startsWith(u"Copied "_s)) << qPrintable(model.status());

    // Relies on the copies the run before left in the folder; without them there would be nothing
    // to re-check.
    model.runNow(BackupModel::Run::checkingEveryCopy);
    EXPECT_EQ(model.status(), BackupModel::checkingText());
    ASSERT_TRUE(eventually([&] { return !model.busy(); }, 20000));
    EXPECT_TRUE(model.status().contains(u"Re-checked "_s));
}

TEST_F(ModelTest, TheTabStillBacksUpWithAutomaticOff) {
    settings.setBackupAutomatic(false);
    BackupModel model(settings, workers, env);
    EXPECT_FALSE(model.automatic());
    MountedDrives mounted({drive.root()});
    model.rescan();
    model.start();
    model.choose(dest.path());
    model.runNow(BackupModel::Run::ordinary);
    ASSERT_TRUE(eventually([&] { return !model.busy(); }, 20000));
    EXPECT_TRUE(QFileInfo::exists(Backup::backupFolder(*model.drives().volume(), dest.path()) +
                                  u"/novel.md"_s));
}

TEST_F(ModelTest, AutomaticResultsReachTheModel) {
    BackupModel model(settings, workers, env, {100ms, 3s});
    MountedDrives mounted({drive.root()});
    model.rescan();
    model.choose(dest.path());
    model.start();
    // Nothing here calls runNow(), so the report can only come from an automatic run.
    ASSERT_TRUE(eventually([&] { return model.status().startsWith(u"Copied "_s); }, 20000));
    EXPECT_FALSE(model.busy());
}

TEST_F(ModelTest, PinnedKeepsThePlacedDrivesButRefreshesTheRest) {
    BackupModel model(settings, workers, env);
    model.drives().setPinned(true);
    model.drives().setVolumes({{u"/placed"_s, u"Placed"_s, true}});
    model.drives().setRoot(u"/placed"_s);
    computer.folder(u"Dropbox"_s);
    // A second drive is offered so that the rescan has something to replace the placed one with,
    // if pinning did not hold.
    MountedDrives mounted({drive.root()});
    model.rescan();
    EXPECT_EQ(model.drives().volumes().size(), 1);
    EXPECT_EQ(model.drives().root(), u"/placed"_s);
    EXPECT_EQ(model.services(),
              (QList<CloudFolder>{{u"Dropbox"_s, computer.home() + u"/Dropbox"_s}}));
    EXPECT_EQ(model.status(), BackupModel::chooseText());
}

TEST_F(ModelTest, RevealOpensTheDrivesBackupFolder) {
    BackupModel model(settings, workers, env);
    QStringList shown;
    model.reveal = [&](const QString& folder) { shown.append(folder); };
    model.revealFolder(); // no destination: nothing
    EXPECT_TRUE(shown.isEmpty());
    model.choose(dest.path());
    // With no drive known yet the destination itself is shown; after the rescan it is the drive's
    // folder inside it.
    model.revealFolder();
    MountedDrives mounted({drive.root()});
    model.rescan();
    model.revealFolder();
    const QString folder = Backup::backupFolder(*model.drives().volume(), dest.path());
    EXPECT_EQ(shown, (QStringList{dest.path(), folder}));
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

TEST_F(ModelTest, AnAutomaticResultWhileTheTabsRunWaitsLeavesTheTabBusy) {
    auto gates = std::make_shared<Gates>();
    // Frees held threads even when an ASSERT leaves the test early. The fixture's workers are
    // destroyed after this guard, so their threads are no longer stuck at a gate by then.
    const auto openAtEnd = qScopeGuard([gates] {
        gates->open(Gates::first);
        gates->open(Gates::other);
    });
    env.beforeRecheck = [gates](const QString&) { gates->pass(); };
    BackupModel model(settings, workers, env, {1h, 50ms});
    MountedDrives mounted({drive.root()});
    model.rescan();
    model.choose(dest.path());
    const QString folder = Backup::backupFolder(*model.drives().volume(), dest.path());
    // A first run leaves copies that the next runs re-check, where the gates hold them.
    model.runNow(BackupModel::Run::ordinary);
    ASSERT_TRUE(eventually([&] { return !model.busy(); }, 20000));
    // Armed only now, so that the run above passes freely and the automatic run's thread is the
    // first one recorded.
    gates->arm();

    // A change on the drive starts an automatic run, which takes the folder first.
    model.start();
    drive.write(u"novel.md"_s, "changed\n");
    // The tab's run must not start before this. If it reached the re-check first it would take the
    // first gate and the two roles would be swapped.
    ASSERT_TRUE(eventually([&] { return gates->inside(Gates::first); }, 20000));
    model.runNow(BackupModel::Run::ordinary);
    ASSERT_TRUE(eventually(
        [&] { return workers.pool(Workers::Priority::userInitiated).activeThreadCount() == 1; },
        20000));

    // The automatic run ends and its result arrives while the tab's run goes on.
    gates->open(Gates::first);
    // The tab's run gets this far only once the automatic run has let go of the folder.
    ASSERT_TRUE(eventually([&] { return gates->inside(Gates::other); }, 20000));
    // Waits for the automatic run's thread to finish, then delivers what it posted to this thread.
    // Without both steps the busy check below could pass merely because the result had not arrived
    // yet.
    workers.pool(Workers::Priority::utility).waitForDone();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(readFile(folder + u"/novel.md"_s), "changed\n");
    EXPECT_TRUE(model.busy());
    EXPECT_EQ(model.status(), BackupModel::copyingText());

    // The tab's own result ends it.
    gates->open(Gates::other);
    ASSERT_TRUE(eventually([&] { return !model.busy(); }, 20000));
    // The automatic run had already copied the changed novel.md, so the tab's run finds nothing
    // left to copy.
    EXPECT_TRUE(model.status().startsWith(u"Already up to date"_s)) << qPrintable(model.status());
}
