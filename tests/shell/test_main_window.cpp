// The window as a person first sees it: its title, the six tabs in order with Install in front,
// the fixed size of its content, and the disk list refreshed whenever Install comes to the front.
#include "EnvironmentGuard.h"
#include "QtPrinters.h"
#include "ScreenTest.h"
#include "StandIns.h"
#include "shell/MainWindow.h"
#include "shell/Tabs.h"

#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class MainWindowTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    RecordingAlerts alerts;
    std::shared_ptr<OneDisk> disk = std::make_shared<OneDisk>();
    EnvironmentGuard noServer{"PV_SERVER", QByteArray()};
    EnvironmentGuard noDrives{"PV_VOLUMES", QByteArray()};
    Application app{alerts, standIns(dir.filePath(u"settings.ini"_s), {}, disk)};
};

} // namespace

TEST_F(MainWindowTest, ShowsTheSixTabsWithInstallInFront) {
    MainWindow window(app);
    window.show();
    EXPECT_EQ(window.windowTitle(), u"Penvale"_s);
    QTabWidget& tabs = window.tabs();
    QStringList labels;
    for (int i = 0; i < tabs.count(); i++) labels << tabs.tabText(i);
    EXPECT_EQ(labels, (QStringList{u"Install"_s, u"Statistics"_s, u"History"_s, u"Backup"_s,
                                   u"Account"_s, u"Settings"_s}));
    EXPECT_EQ(tabs.currentIndex(), Tabs::install);
    // Nothing on offer: the window is the tab control's frame and cannot be resized.
    EXPECT_EQ(window.size(), QSize(580, 560));
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
}

TEST_F(MainWindowTest, BringingInstallToTheFrontListsTheDisksAgain) {
    MainWindow window(app);
    window.show();
    EXPECT_EQ(disk->scans, 1);
    EXPECT_EQ(app.flash().status(), u"1 external USB drive(s) found."_s);

    window.tabs().setCurrentIndex(Tabs::statistics);
    EXPECT_EQ(disk->scans, 1);
    window.tabs().setCurrentIndex(Tabs::install);
    EXPECT_EQ(disk->scans, 2);
}
