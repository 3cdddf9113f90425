// The window as a person first sees it: its title, the six tabs in order with Install in front,
// the fixed size of its content, and the disk list refreshed whenever Install comes to the front.
#include "CannedServer.h"
#include "WindowFixture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using MainWindowTest = WindowTest;

TEST_F(MainWindowTest, ShowsTheSixTabsWithInstallInFront) {
    window.show();
    EXPECT_EQ(window.windowTitle(), u"Penvale"_s);
    QTabWidget& tabs = window.tabs();
    QStringList labels;
    for (int i = 0; i < tabs.count(); i++) labels << QString(tabs.tabText(i)).remove(u'&');
    EXPECT_EQ(labels, (QStringList{u"Install"_s, u"Statistics"_s, u"History"_s, u"Backup"_s,
                                   u"Account"_s, u"Settings"_s}));
    EXPECT_EQ(tabs.currentIndex(), Tabs::install);
    // Nothing on offer: the window is the tab control's frame and cannot be resized.
    EXPECT_EQ(window.size(), QSize(580, 560));
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
}

TEST_F(MainWindowTest, BringingInstallToTheFrontListsTheDisksAgain) {
    window.show();
    // The first time just after the window has painted, so it never waits for the disk tool.
    EXPECT_TRUE(eventually([&] { return disk->scans == 1; }));
    EXPECT_EQ(app.flash().status(), u"1 external USB drive(s) found."_s);

    window.tabs().setCurrentIndex(Tabs::statistics);
    EXPECT_EQ(disk->scans, 1);
    window.tabs().setCurrentIndex(Tabs::install);
    EXPECT_EQ(disk->scans, 2);
}

TEST_F(MainWindowTest, TheBackupAndSettingsTabsShowOneBackupModel) {
    window.show();
    app.backup().choose(dir.path());
    for (int tab : {Tabs::backup, Tabs::settings}) {
        window.tabs().setCurrentIndex(tab);
        bool shown = false;
        for (const QLabel* label : window.tabs().widget(tab)->findChildren<QLabel*>())
            shown = shown || label->toolTip() == dir.path() || label->text() == dir.path();
        EXPECT_TRUE(shown) << qPrintable(Tabs::label(tab));
    }
}

TEST(MainWindowBanner, TheWindowGrowsWithTheOfferAndShrinksBack) {
    // The launch check of a copy that calls itself 0.0.1 finds 1.4.0 on a loopback server.
    QTemporaryDir dir;
    EnvironmentGuard noDrives{"PV_VOLUMES", QByteArray()};
    EnvironmentGuard oldCopy{"PV_VERSION", QByteArray("0.0.1")};
    CannedServer server;
    const QJsonObject offer{{u"version"_s, u"1.4.0"_s},
                            {u"url"_s, server.url() + u"/r/p.zip"_s},
                            {u"size"_s, 1000},
                            {u"sha256"_s, QString(64, u'a')},
                            {u"signature"_s, QString(128, u'b')},
                            {u"notes"_s, u"Faster."_s}};
    server.answer("GET", "/api/v1/update/check",
                  {200, QJsonDocument(offer).toJson().toStdString()});
    RecordingAlerts alerts;
    Application app(alerts, standIns(dir.filePath(u"settings.ini"_s)));
    MainWindow window(app);
    window.show();

    ASSERT_TRUE(eventually([&] { return window.height() > 560; })) << "the banner did not appear";
    // The tabs keep their frame; the banner's row of buttons may make the window wider.
    EXPECT_EQ(window.tabs().size(), QSize(580, 560));
    EXPECT_GE(window.width(), 580);
    QPushButton* notNow = findNamed<QPushButton>(&window, u"Not now"_s);
    ASSERT_TRUE(notNow);
    notNow->click();
    EXPECT_TRUE(eventually([&] { return window.size() == QSize(580, 560); })) << window.height();
}
