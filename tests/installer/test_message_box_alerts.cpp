// The installer's alerts as real modal message boxes, answered from a timer as a person would:
// the title, the text, the buttons in their roles, Return and Escape; then the flash procedure
// through them from the Install tab.
#include "FlashFixture.h"
#include "ScreenTest.h"

#include "installer/FlashView.h"
#include "installer/MessageBoxAlerts.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Once a modal message box is open, hands it to answer (which should close it).
void whenABoxOpens(std::function<void(QMessageBox&)> answer) {
    // MessageBoxAlerts::show() blocks until its box is answered, so the answer has to be arranged
    // beforehand. The timer keeps firing inside the box's own event loop and looks every 10 ms
    // whether a box is up.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        // Stopped before the answer is given, so that one call answers one box even if the answer
        // lets events run.
        timer->stop();
        timer->deleteLater();
        answer(*box);
    });
    timer->start();
}

QPushButton* buttonOf(QMessageBox& box, const QString& text) {
    // Compared by drawnText() because a button's stored text doubles a literal ampersand, as in
    // "Erase & Flash". A missing button fails the test and gives null, which callers may have to
    // check.
    for (QAbstractButton* button : box.buttons())
        if (drawnText(button->text()) == text) return qobject_cast<QPushButton*>(button);
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

// The closing numbers are positions in the button list: Cancel at 0 is both the default and the
// Escape button, and 1 marks "Erase & Flash" as destructive.
const Alert confirm{Alert::Style::warning,
                    u"Confirm erase"_s,
                    u"This will ERASE everything on:\n\n    Stick  (1.0 GB)   [sdb]"_s,
                    {u"Cancel"_s, u"Erase & Flash"_s},
                    0,
                    0,
                    1};

TEST(MessageBoxAlerts, TheConfirmationIsAModalWarningWithADestructiveButton) {
    QWidget window;
    window.show();
    MessageBoxAlerts alerts(&window);
    // Shows that the checks in the callback really ran; they would otherwise be skipped in silence
    // if show() returned without a box.
    bool seen = false;
    whenABoxOpens([&](QMessageBox& box) {
        seen = true;
        EXPECT_TRUE(box.isModal());
        EXPECT_EQ(box.parentWidget(), &window);
        EXPECT_EQ(box.icon(), QMessageBox::Warning);
        EXPECT_EQ(box.windowTitle(), u"Confirm erase"_s);
        EXPECT_EQ(box.text(), u"Confirm erase"_s);
        EXPECT_EQ(box.informativeText(), confirm.text);
        EXPECT_EQ(box.buttons().size(), 2);
        QPushButton* cancel = buttonOf(box, u"Cancel"_s);
        QPushButton* erase = buttonOf(box, u"Erase & Flash"_s);
        // The box must be closed on this path too, or show() would not return and the test would
        // hang.
        if (!cancel || !erase) return box.reject();
        EXPECT_EQ(box.buttonRole(cancel), QMessageBox::RejectRole);
        EXPECT_EQ(box.buttonRole(erase), QMessageBox::DestructiveRole);
        EXPECT_EQ(box.defaultButton(), cancel);
        EXPECT_EQ(box.escapeButton(), cancel);
        erase->click();
    });
    // The answer is the position of the clicked button, so "Erase & Flash" gives 1.
    EXPECT_EQ(alerts.show(confirm), 1);
    EXPECT_TRUE(seen);
}

TEST(MessageBoxAlerts, ReturnAndEscapeBothAnswerCancel) {
    MessageBoxAlerts alerts;
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        // The key goes to the box, not to a button, so it is the default and the escape button
        // that decide.
        whenABoxOpens([key](QMessageBox& box) { QTest::keyClick(&box, key); });
        EXPECT_EQ(alerts.show(confirm), 0) << key;
    }
}

TEST(MessageBoxAlerts, OutcomesShowTheirStyleAndTextAsWritten) {
    struct Case {
        Alert::Style style;
        QMessageBox::Icon icon;
    } cases[] = {{Alert::Style::informational, QMessageBox::Information},
                 {Alert::Style::critical, QMessageBox::Critical}};
    MessageBoxAlerts alerts;
    for (const Case& c : cases) {
        // A writer's message that looks like markup is shown as it is.
        const Alert outcome{
            c.style, u"Install failed"_s, u"<b>bold</b> claims\n\nsecond"_s, {u"OK"_s}, 0};
        whenABoxOpens([&](QMessageBox& box) {
            EXPECT_EQ(box.icon(), c.icon);
            bool plain = false;
            // Looks for the label that holds the whole message unchanged and is set to plain text;
            // with rich text the tags would vanish from view.
            for (QLabel* label : box.findChildren<QLabel*>())
                plain |= label->text() == outcome.text && label->textFormat() == Qt::PlainText;
            EXPECT_TRUE(plain);
            QTest::keyClick(&box, Qt::Key_Escape); // a lone OK is also the way out
        });
        EXPECT_EQ(alerts.show(outcome), 0);
    }
}

TEST(MessageBoxAlerts, TheInstallTabAsksAndReportsThroughThem) {
    FlashFixture f;
    MessageBoxAlerts alerts;
    FlashModel model(alerts, f.workers, f.system);
    FlashView tab(model);
    f.scanned = {{u"sdb"_s, u"Stick"_s, 1073741824ull}};
    f.launch->output = "P 1048576 1048576\nDONE\n";
    tab.show();

    // Cancelled: nothing starts.
    whenABoxOpens([](QMessageBox& box) { buttonOf(box, u"Cancel"_s)->click(); });
    // click() returns only after the box has been answered, so the model can be checked at once.
    findNamed<QPushButton>(&tab, u"Install"_s)->click();
    EXPECT_FALSE(model.busy());
    EXPECT_TRUE(f.launch->calls.isEmpty());

    // Confirmed: the write runs and its outcome arrives in a box of its own.
    QString finished;
    // The second wait is arranged before this box is closed. Its timer cannot fire until events
    // run again, after the click below has closed the box, so it meets the outcome and not the
    // confirmation.
    whenABoxOpens([&](QMessageBox& box) {
        whenABoxOpens([&](QMessageBox& outcome) {
            finished = outcome.windowTitle() + u'|' + outcome.informativeText();
            buttonOf(outcome, u"OK"_s)->click();
        });
        buttonOf(box, u"Erase & Flash"_s)->click();
    });
    findNamed<QPushButton>(&tab, u"Install"_s)->click();
    // The write runs in the background, so the outcome arrives only while events are processed;
    // ten seconds is the limit for waiting.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !finished.isEmpty(); }, 10000));
    EXPECT_EQ(finished, u"Finished|Penvale was written successfully.\n\nBoot the target machine "
                        u"from this USB."_s);
    EXPECT_EQ(model.status(), u"Done — you can remove the drive."_s);
}

} // namespace
