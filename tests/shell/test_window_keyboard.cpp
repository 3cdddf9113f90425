// The window driven from the keyboard: what Return presses, where focus goes and stays, Ctrl+Tab,
// and that nothing of an update starts while a write runs.
#include "WindowFixture.h"

#include "settings/UpdateBanner.h"
#include "widgets/Style.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

using WindowKeyboard = WindowTest;

} // namespace

// Runs Return through one control after another and checks after each that no update began, then
// makes a second offer and presses the one button that may start it.
TEST_F(WindowKeyboard, ReturnPressesTheFocusedButtonElseTheTabsDefaultNeverTheBannerFromAfar) {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    offer();
    ASSERT_TRUE(eventually([&] { return named(UpdateBanner::updateNowText())->isVisible(); }));

    // Each control and what Return on it must do: never start the update.
    struct Case {
        // With -1 the current tab stays in front and the control is looked up without naming a
        // tab, as for the banner's button.
        int tab;
        QString control;
        // Tells whether Return did the control's own work. For "Sign out" it is true in any case,
        // so that row rests on the check that no update started.
        std::function<bool()> pressed;
    };
    // The baseline for Refresh, which passes only if Return causes exactly one more scan.
    const int scans = disk->scans;
    const std::vector<Case> cases{
        {-1, UpdateBanner::whatsNewText(), [&] { return app.updates().showingNotes(); }},
        {Tabs::install, u"Refresh"_s, [&] { return disk->scans == scans + 1; }},
        {Tabs::install, u"Target USB drive"_s, [&] { return alerts.shown.size() == 1; }},
        {Tabs::settings, u"Check for updates now"_s,
         [&] { return app.updates().status() != u"Version 1.4.0 is available."_s; }},
        {Tabs::account, u"Sign out"_s, [&] { return true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control.toStdString());
        if (c.tab >= 0) window.tabs().setCurrentIndex(c.tab);
        QWidget* control = named(c.control, c.tab);
        ASSERT_TRUE(control);
        control->setFocus();
        press(Qt::Key_Return);
        EXPECT_TRUE(c.pressed());
        EXPECT_FALSE(updateStarted());
        // Undoes what a case may have left behind: the first opens the notes, and the Settings one
        // starts a check that has to end before the next Return.
        app.updates().setShowingNotes(false);
        ASSERT_TRUE(eventually([&] { return !app.updates().busy(); }));
    }
    // One alert over all the cases: the drive picker has no press of its own, so Return there went
    // to the Install tab's default button, which asks before erasing. The size is asserted because
    // the next line reads the first entry.
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].title, u"Confirm erase"_s);

    // The banner's own button, focused, starts it; only with focus in the banner is it drawn as
    // the default.
    offer(unreachableOffer(u"1.5.0"_s));
    auto* updateNow = named<QPushButton>(UpdateBanner::updateNowText());
    EXPECT_FALSE(updateNow->isDefault());
    // Focus on "Not now" is enough to make the other button, "Update now", the default; a moment
    // earlier, with focus outside the banner, it was not.
    named(UpdateBanner::notNowText())->setFocus();
    EXPECT_TRUE(updateNow->isDefault());
    updateNow->setFocus();
    press(Qt::Key_Return);
    EXPECT_TRUE(updateStarted());
}

TEST_F(WindowKeyboard, AWriteTurnsTheUpdateAndReturnOffUntilItEnds) {
    window.show();
    offer();
    auto* updateNow = named<QPushButton>(UpdateBanner::updateNowText());
    ASSERT_TRUE(eventually([&] { return updateNow->isVisible(); }));
    EXPECT_TRUE(updateNow->isEnabled());

    // Only the model's busy flag is set, and the button is checked straight after with no events
    // processed, so the change has to reach it within this call.
    app.flash().setBusy(true);
    EXPECT_FALSE(updateNow->isEnabled());
    app.updates().updateNow(); // the model refuses too, whoever asks
    EXPECT_FALSE(updateStarted());
    // Whatever holds focus on the Install tab, Return does nothing.
    for (QWidget* w : {static_cast<QWidget*>(tab(Tabs::install)), named(u"Target USB drive"_s)}) {
        // The key is sent to each widget directly, so the result does not depend on where focus
        // went when the write began.
        QTest::keyClick(w, Qt::Key_Return);
        EXPECT_TRUE(alerts.shown.isEmpty());
        EXPECT_FALSE(updateStarted());
    }
    app.flash().setBusy(false);
    EXPECT_TRUE(updateNow->isEnabled());

    // A backup started from its tab holds it the same way.
    app.backup().setBusy(true);
    EXPECT_FALSE(updateNow->isEnabled());
    app.backup().setBusy(false);
    EXPECT_TRUE(updateNow->isEnabled());
}

// Checks the focus on opening, then brings each tab to the front and compares the focused control
// with the name expected for it.
TEST_F(WindowKeyboard, EachTabHandsFocusToItsFirstControl) {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(window.focusWidget(), named(u"Target USB drive"_s));
    // With no drive mounted the drive pickers are off, and Refresh comes first.
    const QString first[Tabs::count] = {
        u"Target USB drive"_s, u"Refresh"_s, u"Refresh"_s,
        u"Refresh"_s,          u"Email"_s,   u"Check for updates now"_s};
    // Install is in front at the start, so it comes last; choosing it first would change nothing
    // and test nothing.
    for (int i : {Tabs::statistics, Tabs::history, Tabs::backup, Tabs::account, Tabs::settings,
                  Tabs::install}) {
        window.tabs().setCurrentIndex(i);
        QWidget* focus = window.focusWidget();
        ASSERT_TRUE(focus);
        // The name alone would not do, since several tabs have a control called "Refresh"; focus
        // must also lie inside the tab just chosen.
        EXPECT_TRUE(tab(i)->isAncestorOf(focus)) << qPrintable(Tabs::label(i));
        EXPECT_EQ(focus->accessibleName(), first[i]) << qPrintable(Tabs::label(i));
    }
}

TEST_F(WindowKeyboard, CtrlTabSwitchesTabsFromAnywhere) {
    window.show();
    offer();
    ASSERT_TRUE(eventually([&] { return named(UpdateBanner::notNowText())->isVisible(); }));
    named(u"Target USB drive"_s)->setFocus();
    press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(window.tabs().currentIndex(), Tabs::statistics);
    // Qt reports Shift+Tab as Backtab, so this is Ctrl+Shift+Tab, one tab back.
    press(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(window.tabs().currentIndex(), Tabs::install);

    // The banner lies outside the tabs, so the keys have to work from there as well; the last
    // check shows that they did not press "Not now" on the way.
    named(UpdateBanner::notNowText())->setFocus();
    press(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(window.tabs().currentIndex(), Tabs::settings); // round from the first
    EXPECT_TRUE(tab(Tabs::settings)->isAncestorOf(window.focusWidget()));
    EXPECT_FALSE(app.updates().bannerDismissed());
}

TEST_F(WindowKeyboard, AButtonThatTurnsItselfOffKeepsFocus) {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.tabs().setCurrentIndex(Tabs::settings);
    auto* check = named<QPushButton>(u"Check for updates now"_s);
    auto* automatic = named<QCheckBox>(u"Check for updates automatically"_s);
    ASSERT_TRUE(automatic->isChecked());
    check->setFocus();
    // Turning off a focused button normally makes Qt pass focus to the next control, here possibly
    // the checkbox, where the Space below would change a setting unasked.
    app.updates().setBusy(true); // as a press of the button does while the server answers
    EXPECT_NE(window.focusWidget(), automatic);
    press(Qt::Key_Space);
    EXPECT_TRUE(automatic->isChecked());
    app.updates().setBusy(false);
    EXPECT_EQ(window.focusWidget(), check);
}

TEST_F(WindowKeyboard, FocusIsDrawnAroundEveryControlInALightAndADarkPalette) {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    for (const bool darkened : {false, true}) {
        // Made anew in each pass and gone at its end; the palette is read after it, so the ring's
        // colour is the one in force.
        std::optional<DarkPalette> dark;
        if (darkened) dark.emplace(QColor(0xa0, 0xa0, 0xa0));
        const QPalette palette = window.palette();
        const QColor ring = palette.color(QPalette::Highlight);
        EXPECT_GE(Style::contrast(ring, palette.color(QPalette::Window)), 3.0);
        int controls = 0;
        for (int i = 0; i < Tabs::count; i++) {
            window.tabs().setCurrentIndex(i);
            for (QWidget* w : tab(i)->findChildren<QWidget*>()) {
                // TabFocus is one bit that the strong and wheel policies include too, so the mask
                // also finds controls that take focus by click or wheel.
                const bool takesTab = (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
                if (!takesTab || !w->isVisible() || !w->isEnabled()) continue;
                const QString name = Tabs::label(i) + u": "_s + w->accessibleName() + u' ' +
                                     QLatin1StringView(w->metaObject()->className());
                w->setFocus(Qt::TabFocusReason);
                QCoreApplication::processEvents();
                ASSERT_EQ(window.focusWidget(), w) << qPrintable(name);
                const QImage image = window.grab().toImage();
                // Window coordinates serve as pixel positions in the picture, which holds at a
                // device pixel ratio of 1. QRect's right() is the last column inside: a control at
                // 10 with width 100 ends at 109, so 8 and 111 are both the second pixel outside
                // it.
                const QRect box(w->mapTo(&window, QPoint()), w->size());
                const QPoint c = box.center();
                // Just outside each side of the control, the ring's colour.
                for (const QPoint p :
                     {QPoint(box.left() - 2, c.y()), QPoint(box.right() + 2, c.y()),
                      QPoint(c.x(), box.top() - 2), QPoint(c.x(), box.bottom() + 2)})
                    EXPECT_EQ(image.pixelColor(p).rgb(), ring.rgb())
                        << qPrintable(name) << (darkened ? " dark" : " light") << " at " << p.x()
                        << ',' << p.y();
                controls++;
            }
        }
        // Counted afresh for each palette, so a pass that found few or no controls to look at
        // cannot succeed.
        EXPECT_GE(controls, 20);
    }
}

// Alt and a letter reach every tab and every labelled field; no letter is taken twice where the
// tabs and one page are seen together, and no name read out holds the "&".
TEST_F(WindowKeyboard, MnemonicsReachEveryTabAndLabelledFieldOncePerPage) {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTabBar* bar = window.tabs().tabBar();
    QStringList tabKeys;
    for (int i = 0; i < Tabs::count; i++) {
        // A label such as "&Install" gives "Alt+I"; one without a marked letter gives an empty
        // text, which fails below.
        tabKeys << QKeySequence::mnemonic(bar->tabText(i)).toString();
        EXPECT_FALSE(tabKeys.last().isEmpty()) << qPrintable(Tabs::label(i));
        QAccessibleInterface* tabButton = QAccessible::queryAccessibleInterface(bar)->child(i);
        ASSERT_TRUE(tabButton);
        EXPECT_EQ(tabButton->text(QAccessible::Name), Tabs::label(i));
    }
    int fields = 0;
    for (int i = 0; i < Tabs::count; i++) {
        window.tabs().setCurrentIndex(i);
        // Each page starts again from the tabs' letters, so two pages may share a letter, but a
        // page may not reuse its own or a tab's.
        QStringList keys = tabKeys;
        for (QLabel* label : tab(i)->findChildren<QLabel*>()) {
            // Only a label with a buddy names a field; the others need no letter.
            if (!label->buddy() || !label->isVisible()) continue;
            const QString key = QKeySequence::mnemonic(label->text()).toString();
            ASSERT_FALSE(key.isEmpty()) << qPrintable(label->accessibleName());
            EXPECT_FALSE(keys.contains(key)) << qPrintable(key + u" twice on "_s + Tabs::label(i));
            EXPECT_FALSE(label->accessibleName().contains(u'&'));
            keys << key;
            fields++;
            // Comes after the checks on the letter, so a disabled field still needs one of its own
            // and counts as a field; only the key press is left out, as it could not take focus.
            if (!label->buddy()->isEnabled()) continue; // a drive picker without drives
            // Takes the plain letter back out of the text, H from "Alt+H", since the modifier is
            // passed separately.
            press(Qt::Key(QKeySequence(key)[0].key()), Qt::AltModifier);
            EXPECT_EQ(window.focusWidget(), label->buddy()) << qPrintable(label->accessibleName());
        }
    }
    EXPECT_GE(fields, 5);
    // The loop ended on Settings, so both presses below really change the tab.
    press(Qt::Key_H, Qt::AltModifier);
    EXPECT_EQ(window.tabs().currentIndex(), Tabs::history);
    press(Qt::Key_I, Qt::AltModifier);
    EXPECT_EQ(window.tabs().currentIndex(), Tabs::install);
}
