// The automatic machinery with its intervals shortened: the settle timer after a burst of
// changes, the repeating timer, and the "backupAutomatic" switch.
#include "BackupFixture.h"

#include <QElapsedTimer>
#include <QSettings>
#include <QThread>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

class AutomaticTest : public BackupTest {
protected:
    AutomaticTest() {
        EXPECT_TRUE(settings.fileName().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")))
            << qPrintable(settings.fileName());
        settings.clear();
        settings.setValue(u"backupDestination"_s, dest.path());
        Backup::Seams::hooks().settleInterval = 600ms;
        Backup::Seams::hooks().repeatInterval = 3600s;
        clock.start();
    }
    ~AutomaticTest() override {
        // Leaves no provider behind for the next test, and no run still on its way.
        Backup::start({}, {});
        Backup::Seams::waitForAutomaticRuns();
        settings.clear();
    }

    void startWatching() {
        Backup::start([this] { return std::optional(volume()); },
                      [this](const BackupResult& r) {
                          results.append(r);
                          arrivals.append(clock.elapsed());
                      });
    }

    QSettings settings{u"Penvale"_s, u"PenvaleFlasher"_s};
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
        waitFor([] { return false; }, 50);
    }
    ASSERT_TRUE(waitFor([&] { return !results.isEmpty(); }, 10000));
    waitFor([] { return false; }, 1000);
    ASSERT_EQ(results.size(), 1);
    EXPECT_GE(arrivals[0] - last, 600);
    EXPECT_EQ(readAll(copyOf(u"novel.md"_s)), "draft 2\n");
    EXPECT_GT(results[0].copied, 0);
}

TEST_F(AutomaticTest, RepeatingTimerRunsWithoutChanges) {
    Backup::Seams::hooks().repeatInterval = 200ms;
    startWatching();
    ASSERT_TRUE(waitFor([&] { return results.size() >= 2; }, 10000));
    EXPECT_GT(results[0].copied, 0);
    EXPECT_EQ(results[1].copied, 0);
}

TEST_F(AutomaticTest, SwitchedOffNothingStartsARun) {
    settings.setValue(u"backupAutomatic"_s, false);
    EXPECT_FALSE(Backup::automatic());
    Backup::Seams::hooks().repeatInterval = 100ms;
    startWatching();
    drive.write(u"novel.md"_s, "changed\n");
    Backup::runNow();
    waitFor([] { return false; }, 800);
    EXPECT_TRUE(results.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(target()));
}

TEST_F(AutomaticTest, AutomaticSettingReadsAsOnUnlessStoredOff) {
    EXPECT_TRUE(Backup::automatic());
    const std::pair<QVariant, bool> cases[] = {
        {true, true},      {false, false},     {u"false"_s, false},
        {u"true"_s, true}, {u"maybe"_s, true}, {7, true},
    };
    for (const auto& [value, on] : cases) {
        settings.setValue(u"backupAutomatic"_s, value);
        EXPECT_EQ(Backup::automatic(), on) << qPrintable(value.toString());
    }
}

TEST_F(AutomaticTest, NoDestinationOrNoVolumeStartsNothing) {
    settings.remove(u"backupDestination"_s);
    Backup::Seams::hooks().repeatInterval = 100ms;
    startWatching();
    waitFor([] { return false; }, 500);
    EXPECT_TRUE(results.isEmpty());

    settings.setValue(u"backupDestination"_s, dest.path());
    Backup::start([] { return std::optional<PvVolume>(); },
                  [this](const BackupResult& r) { results.append(r); });
    waitFor([] { return false; }, 500);
    EXPECT_TRUE(results.isEmpty());
}
