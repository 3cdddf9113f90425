// The automatic machinery with its intervals shortened: the settle timer after a burst of
// changes, the repeating timer, and the "backupAutomatic" switch.
#include "BackupFixture.h"
#include "backup/AutomaticBackup.h"
#include "common/Settings.h"
#include "common/Workers.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

class AutomaticTest : public BackupTest {
protected:
    AutomaticTest() {
        settings.setBackupDestination(dest.path());
        clock.start();
    }

    // The machinery at these intervals, its results collected here.
    void startWatching(AutomaticIntervals intervals = {3600s, 600ms}) {
        // The intervals are the repeating timer's first, then the settle time, so by default the
        // hourly timer stays out of a test's way and just a change can start a run.
        automatic = std::make_unique<AutomaticBackup>(settings, workers, env, intervals);
        automatic->start([this] { return std::optional(volume()); },
                         [this](const BackupResult& r) {
                             results.append(r);
                             // Stamped on the clock started in the constructor, so arrivals can be
                             // compared with the times a test notes for its own writes.
                             arrivals.append(clock.elapsed());
                         });
    }

    QTemporaryDir config;
    Settings settings{config.filePath(u"settings.ini"_s)};
    Workers workers;
    std::unique_ptr<AutomaticBackup> automatic;
    QList<BackupResult> results;
    QList<qint64> arrivals;
    QElapsedTimer clock;
};

} // namespace

TEST_F(AutomaticTest, BurstOfChangesGivesOneRunAfterTheLast) {
    startWatching();
    qint64 last = 0;
    for (int i = 0; i < 3; i++) {
        drive.write(u"novel.md"_s, "draft " + QByteArray::number(i) + "\n");
        last = clock.elapsed();
        // A condition that is never met makes this a plain 50 ms wait, far below the 600 ms settle
        // time, so the three writes form one burst.
        eventually([] { return false; }, 50);
    }
    ASSERT_TRUE(eventually([&] { return !results.isEmpty(); }, 10000));
    // Longer than the settle time, so a second run set off by the same burst would show up before
    // the count is checked.
    eventually([] { return false; }, 1000);
    ASSERT_EQ(results.size(), 1);
    // Just a lower bound: the arrival also includes the time the run itself took.
    EXPECT_GE(arrivals[0] - last, 600);
    EXPECT_EQ(readFile(copyOf(u"novel.md"_s)), "draft 2\n");
    EXPECT_GT(results[0].copied, 0);
}

TEST_F(AutomaticTest, RepeatingTimerRunsWithoutChanges) {
    startWatching({200ms, 600ms});
    ASSERT_TRUE(eventually([&] { return results.size() >= 2; }, 10000));
    EXPECT_GT(results[0].copied, 0);
    // The first run copied everything and nothing has changed since, so the second proves the
    // timer fired without finding work.
    EXPECT_EQ(results[1].copied, 0);
}

TEST_F(AutomaticTest, SwitchedOffNothingStartsARun) {
    settings.setBackupAutomatic(false);
    EXPECT_FALSE(settings.backupAutomatic());
    startWatching({100ms, 600ms});
    drive.write(u"novel.md"_s, "changed\n");
    // A direct request must respect the switch too, not just the timers.
    automatic->runNow();
    // Outlasts the settle time of 600 ms and several rounds of the 100 ms timer.
    eventually([] { return false; }, 800);
    EXPECT_TRUE(results.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(target()));
}

TEST_F(AutomaticTest, NoDestinationOrNoVolumeStartsNothing) {
    settings.setBackupDestination(QString());
    startWatching({100ms, 600ms});
    eventually([] { return false; }, 500);
    EXPECT_TRUE(results.isEmpty());

    settings.setBackupDestination(dest.path());
    // The destination is set now, so the missing volume is the one thing left that can hold a run
    // back.
    automatic->start([] { return std::optional<PvVolume>(); },
                     [this](const BackupResult& r) { results.append(r); });
    eventually([] { return false; }, 500);
    EXPECT_TRUE(results.isEmpty());
}
