// The assembled window on its own application world: a settings file of its own, one fake USB
// stick, no drives and no server unless a test mounts or names them.
#pragma once

#include "EnvironmentGuard.h"
#include "ScreenTest.h"
#include "StandIns.h"
#include "TestFiles.h"
#include "shell/MainWindow.h"
#include "shell/Tabs.h"

#include <QCoreApplication>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

// An update on offer whose download fails at once (nothing listens at its address).
inline UpdateInfo unreachableOffer(const QString& version = QStringLiteral("1.4.0"),
                                   bool mandatory = false) {
    UpdateInfo info;
    info.version = version;
    info.notes = QStringLiteral("Faster.");
    info.url = QStringLiteral("http://127.0.0.1:9/r/p.zip");
    info.size = 1000;
    info.sha256 = QString(64, u'a');
    info.signature = QString(128, u'b');
    info.mandatory = mandatory;
    return info;
}

class WindowTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    RecordingAlerts alerts;
    std::shared_ptr<OneDisk> disk = std::make_shared<OneDisk>();
    EnvironmentGuard noServer{"PV_SERVER", QByteArray()};
    EnvironmentGuard noDrives{"PV_VOLUMES", QByteArray()};
    Application app{alerts, standIns(dir.filePath(QStringLiteral("settings.ini")), {}, disk)};
    MainWindow window{app};

    // Every tab's screen made, as for a person who has looked at each tab once: the window makes
    // each the first time it comes to the front. Install stays in front.
    WindowTest() {
        for (int i = Tabs::count - 1; i >= 0; i--) window.tabs().setCurrentIndex(i);
    }

    QWidget* tab(int index) { return window.tabs().widget(index); }
    // The one widget so named in the window, or on one of its tabs.
    template <typename T = QWidget>
    T* named(const QString& name, int onTab = -1) {
        return findNamed<T>(onTab < 0 ? &window : tab(onTab), name);
    }
    // A key pressed where the window's focus is.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* focus = window.focusWidget();
        ASSERT_TRUE(focus) << "nothing has focus";
        QTest::keyClick(focus, key, modifiers);
    }
    void offer(UpdateInfo info = unreachableOffer()) { app.updates().setFound(std::move(info)); }
    // Whether an update was started since the last look: its download is announced first.
    bool updateStarted() {
        const bool started = started_;
        started_ = false;
        return started;
    }

    void SetUp() override {
        QObject::connect(&app.updates(), &ObservableModel::changed, [this] {
            started_ = started_ || app.updates().status().startsWith(QStringLiteral("Downloading"));
        });
    }

private:
    bool started_ = false;
};
