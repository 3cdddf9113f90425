// SettingsModel against a loopback update server, with the installation stood in for.
#include "UpdateFixture.h"

#include "CannedServer.h"
#include "common/Text.h"
#include "common/Workers.h"
#include "settings/SettingsModel.h"
#include "update/Updater.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QTest>
#include <QThread>

#include <atomic>

using namespace Qt::StringLiterals;

namespace {

// Answers are registered and requests counted under this one string; a differing path would count
// 0 and look like a check that was never made.
const std::string checkPath = "/api/v1/update/check";

// Runs the real model, network access and download against a loopback server; only the last step,
// the installation, is replaced by install(). Settings belong to the fixture, so a second model
// made in the same test behaves like the next launch of the application.
class SettingsModelTest : public UpdateTest {
protected:
    void SetUp() override {
        UpdateTest::SetUp();
        version.set("1.0.0");
        // The offered release is signed with the fixture's key, so its public half must be the one
        // in force for the downloaded archive to pass its check.
        publicKey.set(key.publicHex().toUtf8());
        archive = QByteArray("release ") + QByteArray(300 * 1024, 'r');
        offered = releaseInfo(u"1.4.0"_s, archive, server.url() + u"/r/p.zip"_s, key);
        offerOnServer(offered);
        server.answer("GET", "/r/p.zip", {200, archive.toStdString(), "application/zip"});
    }

    // Sets what the next checks will be told. A later answer for the same path replaces it, which
    // is how tests turn the offer into an error or into "{}", meaning no update.
    void offerOnServer(const UpdateInfo& info) {
        const QJsonObject json{{u"version"_s, info.version},     {u"url"_s, info.url},
                               {u"size"_s, qint64(info.size)},   {u"sha256"_s, info.sha256},
                               {u"signature"_s, info.signature}, {u"notes"_s, u"Better."_s}};
        server.answer("GET", checkPath, {200, QJsonDocument(json).toJson().toStdString()});
    }

    std::unique_ptr<SettingsModel> model(const QStringList& arguments = {u"app"_s}) {
        return std::make_unique<SettingsModel>(settings, workers, network, arguments, installer);
    }

    // Stands in for the installation: records the call and answers installAnswer.
    std::optional<QString> install(const QString& file, const UpdateInfo& info) {
        // Runs on whichever thread the model calls the installer from, and notes whether that was
        // the main one. Tests read the plain fields only once the model is no longer busy.
        installedOnMain = QThread::currentThread() == QCoreApplication::instance()->thread();
        installed = file;
        installedVersion = info.version;
        installCalls++;
        return installAnswer;
    }

    UpdateKey key;
    CannedServer server;
    QByteArray archive;
    UpdateInfo offered;
    // A text means the installation failed, and the model shows it as its status. Failing by
    // default lets the model finish and be examined.
    std::optional<QString> installAnswer = u"The app could not be replaced (test)."_s;
    QString installed, installedVersion;
    // Atomic because a worker increments it while the main thread may be reading it.
    std::atomic<int> installCalls = 0;
    // Starts true so that an installer that was never called cannot pass for one called on a
    // worker.
    bool installedOnMain = true;
    // Declared after the fields install() writes, and so destroyed before them.
    Workers workers;
    const SettingsModel::Installer installer = [this](const QString& file, const UpdateInfo& info) {
        return install(file, info);
    };
};

TEST_F(SettingsModelTest, StartsWithTheVersionAndTheLastCheck) {
    auto fresh = model();
    EXPECT_EQ(fresh->version(), u"1.0.0"_s);
    EXPECT_TRUE(fresh->automatic());
    EXPECT_EQ(fresh->status(), u"Not checked yet."_s);
    EXPECT_FALSE(fresh->found());
    EXPECT_FALSE(fresh->busy());

    // The date is read by a new model, not by the one above, since the first status line is chosen
    // at construction.
    const QDateTime when = QDateTime::currentDateTime();
    settings.setUpdateLastChecked(when);
    EXPECT_EQ(model()->status(), u"Last checked "_s + Text::abbreviatedDateTime(when) + u'.');
    // Whatever lastChecked holds, the new copy's first line names the update.
    EXPECT_EQ(model({u"app"_s, u"--updated"_s, u"1.4.0"_s})->status(),
              u"Updated to version 1.4.0."_s);
    // Without a version after it, --updated is ignored and the stored date decides the line again.
    EXPECT_EQ(model({u"app"_s, u"--updated"_s})->status().left(13), u"Last checked "_s);
}

TEST_F(SettingsModelTest, TheSwitchIsStoredAtOnceAndStopsTheSilentCheck) {
    auto m = model();
    m->setAutomatic(false);
    EXPECT_FALSE(settings.updateAutomatic());
    auto later = model();
    EXPECT_FALSE(later->automatic());
    // Awaiting the task to its end makes the count below final: no request can still be on its
    // way.
    await(later->checkOnLaunch());
    EXPECT_EQ(server.requestsFor(checkPath), 0u);
    EXPECT_FALSE(later->found());

    // An explicit check asks the server even with the automatic one switched off.
    await(later->checkNow());
    EXPECT_EQ(server.requestsFor(checkPath), 1u);
    ASSERT_TRUE(later->found());
    EXPECT_EQ(later->status(), u"Version 1.4.0 is available."_s);
}

TEST_F(SettingsModelTest, TheSilentCheckRunsOnceADay) {
    struct Case {
        // Hours since the last check. 23 is within the day, 25 is past it, and -5 puts the last
        // check five hours in the future, as after a clock set back; that does not ask either.
        qint64 hoursAgo;
        size_t requests;
    } cases[] = {{23, 0}, {-5, 0}, {25, 1}};
    for (const Case& c : cases) {
        // The server counts over the whole test, so each case looks only at the difference.
        const size_t before = server.requestsFor(checkPath);
        settings.setUpdateLastChecked(QDateTime::currentDateTime().addSecs(-c.hoursAgo * 3600));
        auto m = model();
        await(m->checkOnLaunch());
        EXPECT_EQ(server.requestsFor(checkPath) - before, c.requests) << c.hoursAgo;
        EXPECT_EQ(bool(m->found()), c.requests == 1) << c.hoursAgo;
    }
}

TEST_F(SettingsModelTest, ASkippedVersionIsSilentButAnExplicitCheckOffersIt) {
    auto m = model();
    await(m->checkOnLaunch());
    ASSERT_TRUE(m->found());
    EXPECT_EQ(m->status(), u"Version 1.4.0 is available."_s);
    m->setBannerDismissed(true);
    // The skipped version goes into the settings, so the next model knows it as well.
    m->skip();
    EXPECT_FALSE(m->found());
    EXPECT_EQ(settings.updateSkippedVersion(), u"1.4.0"_s);
    EXPECT_EQ(m->status(),
              u"Skipped. This version will not be mentioned again; the next one will."_s);

    // The first check has just stored its time, and a silent check within a day would not ask at
    // all. Clearing it makes the request happen, so the missing offer below is due to the skip.
    settings.setUpdateLastChecked(std::nullopt);
    auto next = model();
    await(next->checkOnLaunch());
    EXPECT_FALSE(next->found());
    EXPECT_TRUE(settings.updateLastChecked()); // the server's answer arrived
    EXPECT_EQ(server.requestsFor(checkPath), 2u);

    // A dismissed banner must come back when an explicit check finds something.
    next->setBannerDismissed(true);
    await(next->checkNow());
    ASSERT_TRUE(next->found());
    EXPECT_FALSE(next->bannerDismissed());
    EXPECT_FALSE(next->busy());
}

TEST_F(SettingsModelTest, ASilentCheckOutlivingItsModelOnlyRecordsTheCheck) {
    auto m = model();
    // A QCoro task starts running when it is called, so the check is already waiting for the
    // server when the model is destroyed on the next line. From there it may touch only what
    // outlives the model, such as the settings.
    QCoro::Task<> checking = m->checkOnLaunch();
    m.reset();
    await(std::move(checking));
    EXPECT_EQ(server.requestsFor(checkPath), 1u);
    EXPECT_TRUE(settings.updateLastChecked());
}

TEST_F(SettingsModelTest, UpToDateRemovesTheOfferAndFailuresKeepIt) {
    auto m = model();
    await(m->checkNow());
    ASSERT_TRUE(m->found());

    // A server error says nothing about whether the update still exists, so only the status
    // changes.
    server.answer("GET", checkPath, {503, "{}"});
    await(m->checkNow());
    EXPECT_TRUE(m->found());
    EXPECT_EQ(m->status(), u"The update server answered with an error (503). Try again later."_s);

    server.answer("GET", checkPath, {200, "{}"});
    await(m->checkNow());
    EXPECT_FALSE(m->found());
    EXPECT_EQ(m->status(), u"You have the newest version."_s);
    m->skip(); // nothing on offer: nothing happens
    EXPECT_EQ(m->status(), u"You have the newest version."_s);
}

TEST_F(SettingsModelTest, UpdateDownloadsThenInstallsOnAWorker) {
    auto m = model();
    await(m->checkNow());
    QStringList statuses{m->status()};
    // The changed signal also fires for properties other than the status, so a line is recorded
    // only when it differs from the last one.
    QObject::connect(m.get(), &ObservableModel::changed, [&] {
        if (statuses.isEmpty() || statuses.last() != m->status()) statuses << m->status();
    });
    m->updateNow();
    EXPECT_TRUE(m->busy());
    EXPECT_EQ(m->status(), u"Downloading version 1.4.0... 0%"_s);
    m->updateNow(); // a second press while it runs does nothing
    // Download and installation advance only while the event loop runs, which qWaitFor does for up
    // to 20 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m->busy(); }, 20000));

    EXPECT_EQ(server.requestsFor("/r/p.zip"), 1u);
    EXPECT_EQ(installCalls, 1);
    EXPECT_FALSE(installedOnMain);
    EXPECT_EQ(installed, Updater::archivePath(u"1.4.0"_s));
    EXPECT_EQ(installedVersion, u"1.4.0"_s);
    EXPECT_EQ(m->status(), u"The app could not be replaced (test)."_s);
    ASSERT_GE(statuses.size(), 3);
    // The last line is the installer's failure, so the one before it must be the replacing step.
    EXPECT_EQ(statuses.at(statuses.size() - 2), u"Replacing the app and restarting..."_s);
    EXPECT_TRUE(statuses.contains(u"Checking what arrived..."_s));
    // The first entry is the offer from before the press. Percentages depend on how the data
    // arrives, so download lines are matched by their beginning.
    for (const QString& s : statuses.mid(1))
        EXPECT_TRUE(s.startsWith(u"Downloading version 1.4.0... "_s) ||
                    s == u"Checking what arrived..."_s ||
                    s == u"Replacing the app and restarting..."_s || s == *installAnswer)
            << s.toStdString();
}

TEST_F(SettingsModelTest, WhileOtherWorkIsHeldNothingIsInstalledUntilItEnds) {
    auto m = model();
    await(m->checkNow());
    m->setHeld(true); // a write runs: no update starts
    // A press while held is dropped, not kept for later: no request follows it.
    m->updateNow();
    EXPECT_FALSE(m->busy());
    EXPECT_EQ(server.requestsFor("/r/p.zip"), 0u);

    // A write started during the download: what arrived waits for it.
    m->setHeld(false);
    m->updateNow();
    // The event loop has not run since the press, so the download cannot have finished before the
    // hold is set.
    m->setHeld(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m->status().contains(u"ready"_s); }, 20000))
        << m->status().toStdString();
    // Gives an installation that wrongly ignored the hold time to show itself. The model stays
    // busy meanwhile, as the update is still under way.
    QTest::qWait(100);
    EXPECT_EQ(installCalls, 0);
    EXPECT_TRUE(m->busy());
    // Releasing the hold is enough to start the installation; no second press is needed.
    m->setHeld(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m->busy(); }, 20000));
    EXPECT_EQ(installCalls, 1);
    EXPECT_EQ(m->status(), *installAnswer);
}

TEST_F(SettingsModelTest, AFailedDownloadKeepsTheOffer) {
    auto m = model();
    await(m->checkNow());
    // Changed after the check, so the offer stands and only its download fails.
    server.answer("GET", "/r/p.zip", {500, "no"});
    m->updateNow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m->busy(); }, 20000));
    EXPECT_EQ(m->status(), u"The download did not finish, and what had arrived was deleted."_s);
    ASSERT_TRUE(m->found());
    EXPECT_EQ(m->found()->version, offered.version);
    EXPECT_EQ(m->found()->sha256, offered.sha256);
    EXPECT_FALSE(m->bannerDismissed());
    EXPECT_EQ(installCalls, 0);

    // With nothing on offer the button does nothing.
    server.answer("GET", checkPath, {200, "{}"});
    await(m->checkNow());
    m->updateNow();
    EXPECT_FALSE(m->busy());
}

TEST(JustUpdatedTo, TheArgumentAfterTheFirstUpdated) {
    EXPECT_EQ(
        Updater::justUpdatedTo({u"app"_s, u"--updated"_s, u"1.4.0"_s, u"--updated"_s, u"2"_s}),
        u"1.4.0"_s);
    // The next argument is taken as it is, even when it looks like an option itself.
    EXPECT_EQ(Updater::justUpdatedTo({u"app"_s, u"x"_s, u"--updated"_s, u"--shot"_s}), u"--shot"_s);
    EXPECT_EQ(Updater::justUpdatedTo({u"app"_s, u"--updated"_s}), std::nullopt);
    EXPECT_EQ(Updater::justUpdatedTo({u"app"_s}), std::nullopt);
}

} // namespace
