// The Account tab against pv-devserver on loopback and a private keyring: the fields follow the
// model both ways, Sign in waits for its answer disabled, Return in either field signs in, and
// Sign out says so at once.
#include "DevServer.h"
#include "KeyringGuard.h"
#include "ScreenTest.h"

#include "account/AccountModel.h"
#include "account/AccountTab.h"

#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString writer = u"writer@penvale.example"_s;
const QString writerPassword = u"correct horse"_s;

// The model holds on to the network manager and the tab to the model, so the members must stay in
// this order: they are built from the top and destroyed from the bottom. Each test gets a new set.
class AccountScreen : public KeyringTest {
protected:
    QLineEdit* field(const QString& name) { return findNamed<QLineEdit>(&tab, name); }
    QPushButton* button(const QString& name) { return findNamed<QPushButton>(&tab, name); }
    QString status() { return findNamed<QLabel>(&tab, u"status"_s)->text(); }

    QNetworkAccessManager network;
    AccountModel model{network};
    AccountTab tab{model};
};

} // namespace

TEST_F(AccountScreen, TextsAndTheFieldsBoundBothWays) {
    EXPECT_EQ(status(), u"Not signed in."_s);
    EXPECT_EQ(field(u"Email"_s)->placeholderText(), u"Email"_s);
    EXPECT_EQ(field(u"Password"_s)->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(findNamed<QLabel>(&tab, u"Account"_s));
    bool explained = false;
    // Searches the labels by text, so the explanation may sit anywhere in the tab and needs no
    // object name.
    for (QLabel* label : tab.findChildren<QLabel*>())
        explained |= label->text() == AccountTab::explanation();
    EXPECT_TRUE(explained);

    // Typing has to reach the model, and a value set in the model has to reach the field. One
    // field is used for each direction.
    QTest::keyClicks(field(u"Email"_s), u"ann@example.org"_s);
    EXPECT_EQ(model.email(), u"ann@example.org"_s);
    model.setPassword(u"from the model"_s);
    EXPECT_EQ(field(u"Password"_s)->text(), u"from the model"_s);

    // Setting the flag by hand shows the waiting state without a server. Sign in alone is locked;
    // Sign out and the Email field stay usable.
    model.setBusy(true); // a sign-in waiting for the server
    EXPECT_FALSE(button(u"Sign in"_s)->isEnabled());
    EXPECT_TRUE(button(u"Sign out"_s)->isEnabled());
    EXPECT_TRUE(field(u"Email"_s)->isEnabled());
    model.setBusy(false);
    EXPECT_TRUE(button(u"Sign in"_s)->isEnabled());
}

TEST_F(AccountScreen, ReturnSignsInAndSignOutSaysSoAtOnce) {
    DevServer server({u"--user"_s, writer + u':' + writerPassword});
    tab.show();
    QTest::keyClicks(field(u"Email"_s), writer);
    QTest::keyClicks(field(u"Password"_s), writerPassword);
    QTest::keyClick(field(u"Password"_s), Qt::Key_Return);
    // Checked before qWaitFor runs the event loop, so the answer cannot have been handled yet.
    EXPECT_FALSE(button(u"Sign in"_s)->isEnabled()); // until the answer arrives
    // Returns as soon as the model is idle; the 20 seconds are just an upper limit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.busy(); }, 20000));
    EXPECT_EQ(status(), u"Signed in as "_s + writer + u'.');
    // Success clears the password, while a refused sign-in keeps it.
    EXPECT_EQ(field(u"Password"_s)->text(), QString());
    EXPECT_TRUE(button(u"Sign in"_s)->isEnabled());

    button(u"Sign out"_s)->click();
    // Nothing is waited for after the click, so the text must change without an answer from the
    // server.
    EXPECT_EQ(status(), u"Not signed in."_s);
}

TEST_F(AccountScreen, AWrongPasswordShowsTheServersAnswer) {
    DevServer server({u"--user"_s, writer + u':' + writerPassword});
    model.setEmail(writer);
    model.setPassword(u"wrong"_s);
    button(u"Sign in"_s)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.busy(); }, 20000));
    // The server's wording is not fixed here. The status just has to be neither the idle text nor
    // the signed-in one.
    EXPECT_NE(status(), u"Not signed in."_s);
    EXPECT_FALSE(status().startsWith(u"Signed in as"_s));
    EXPECT_EQ(field(u"Password"_s)->text(), u"wrong"_s); // kept for another try
}
