// Signing in and publishing from the window on a computer without a keyring: the session lasts
// for the run, Publish uses it, and the Account tab says it will not be remembered.
#include "WindowFixture.h"

#include "DevServer.h"
#include "TestDrive.h"
#include "account/AccountModel.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

class WindowWithoutKeyring : public WindowTest {
protected:
    // No session bus, so no Secret Service; the fallback file's folder is the test's own.
    EnvironmentGuard noBus{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/pv-test-bus"};
    EnvironmentGuard data{"XDG_DATA_HOME", dir.filePath(u"data"_s).toUtf8()};
};

} // namespace

TEST_F(WindowWithoutKeyring, SignInKeepsTheSessionForThisRunAndPublishUsesIt) {
    DevServer server({u"--user"_s, u"writer@penvale.example:correct horse"_s});
    TestDrive drive;
    drive.makeSample({u"--seed"_s, u"5"_s});
    MountedDrives mounted{drive.root()};
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    window.tabs().setCurrentIndex(Tabs::account);
    QTest::keyClicks(named<QLineEdit>(u"Email"_s), u"writer@penvale.example"_s);
    auto* password = named<QLineEdit>(u"Password"_s);
    QTest::keyClicks(password, u"correct horse"_s);
    password->setFocus();
    press(Qt::Key_Return);
    ASSERT_TRUE(eventually([&] { return !app.account().busy(); }));
    const QString status =
        u"Signed in as writer@penvale.example. "_s + AccountModel::noKeyringText();
    EXPECT_EQ(app.account().accountStatus(), status);
    EXPECT_EQ(named<QLabel>(u"status"_s, Tabs::account)->text(), status);
    EXPECT_FALSE(QFile::exists(dir.filePath(u"data/Penvale/token.txt"_s)))
        << "the session went to a file";

    window.tabs().setCurrentIndex(Tabs::statistics);
    named<QPushButton>(u"Publish"_s, Tabs::statistics)->click();
    ASSERT_TRUE(eventually([&] { return !app.stats().busy(); }));
    EXPECT_TRUE(app.stats().status().startsWith(u"Published"_s))
        << qPrintable(app.stats().status());

    // Signing out forgets it here too.
    named<QPushButton>(u"Sign out"_s, Tabs::account)->click();
    window.tabs().setCurrentIndex(Tabs::statistics);
    named<QPushButton>(u"Publish"_s, Tabs::statistics)->click();
    ASSERT_TRUE(eventually([&] { return !app.stats().busy(); }));
    EXPECT_EQ(app.stats().status(), u"Sign in on the Account tab first."_s);
}
