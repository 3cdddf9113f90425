// The Statistics tab as a person sees it: its texts, which buttons work when, what showing it,
// Refresh and a pick of the picker do, and the heatmap's cells as drawn.
#include "stats/Heatmap.h"
#include "stats/StatsModel.h"
#include "stats/StatsTab.h"
#include "widgets/DrivePicker.h"

#include "ScreenTest.h"
#include "TestDrive.h"

#include <QDate>
#include <QHelpEvent>
#include <QLabel>
#include <QLayout>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString plugIn = u"Plug in a Penvale drive and press Refresh."_s;
const QString noStats = u"This drive has no statistics yet. Boot it and write something."_s;
// In the order of the rows on screen. The loaded-drive test pairs these by index with its own list
// of expected values, so both lists must change together.
const QStringList labels = {
    u"Writing sessions"_s, u"Time writing"_s,  u"Longest session"_s, u"Words typed"_s,
    u"Characters typed"_s, u"Pages written"_s, u"Documents saved"_s, u"Days written on"_s,
    u"Current streak"_s,   u"Best streak"_s,
};

// The day number of a calendar date, counted here without the core: 1 is 1980-01-01.
uint32_t dayOf(int year, int month, int day) {
    // daysTo gives the distance between two dates, which is 0 for 1980-01-01 itself, hence the 1
    // added: 1980-01-02 is day 2.
    return uint32_t(QDate(1980, 1, 1).daysTo(QDate(year, month, day)) + 1);
}

// A 9 by 9 cell at 0 has its centre at 4.5, which rounds to 5 and is still well inside the cell.
QPoint centre(const QRectF& cell) {
    return cell.center().toPoint();
}

// One test's world: the model, and the tab made once the test has mounted its drives (showing
// the tab looks for drives).
class StatsScreen : public ::testing::Test {
protected:
    // Drives must be mounted, or the model pinned, before this call, because show() makes the tab
    // rescan.
    void showTab() {
        tab = std::make_unique<StatsTab>(model);
        tab->resize(580, 560);
        tab->show();
    }
    // Gives the label that shows the figure, not the one beside it with the row's text. Tests find
    // that one by its text among the children of figures().
    QLabel* value(const QString& label) { return findNamed<QLabel>(tab.get(), label); }
    QPushButton* button(const QString& name) { return findNamed<QPushButton>(tab.get(), name); }
    DrivePicker* picker() { return findNamed<DrivePicker>(tab.get(), u"Drive"_s); }
    Heatmap* heatmap() { return findNamed<Heatmap>(tab.get(), u"Heatmap"_s); }
    QWidget* figures() { return findNamed<QWidget>(tab.get(), u"figures"_s); }
    QString status() { return findNamed<QLabel>(tab.get(), u"status"_s)->text(); }

    // The order of these three matters: the model uses the network and the tab uses the model, and
    // members are destroyed in reverse, so the tab goes first.
    QNetworkAccessManager network;
    StatsModel model{network};
    std::unique_ptr<StatsTab> tab;
};

// A heatmap standing on a background no cell has, so that a cell left undrawn shows it.
class HeatmapCells : public ::testing::Test {
protected:
    HeatmapCells() {
        QPalette palette = behind.palette();
        palette.setColor(QPalette::Window, Qt::magenta);
        behind.setPalette(palette);
        behind.setAutoFillBackground(true);
        behind.resize(500, Heatmap::fixedHeight);
        heatmap.resize(500, Heatmap::fixedHeight);
        behind.show();
    }
    // The point is in the coordinates of the widget behind, so a cell's point has to go through
    // heatmap.mapToParent() first.
    QRgb drawn(QPoint point) { return colourAt(&behind, point).rgba(); }

    // Declared before its child so that the heatmap is destroyed first and leaves its parent. In
    // the other order the parent would try to delete a member.
    QWidget behind;
    Heatmap heatmap{&behind};
};

} // namespace

TEST(StatsFormats, DurationDropsSecondsFromAnHourOnAndPadsNothing) {
    // The cases sit on both sides of each change of format: 59 and 60, 3599 and 3600. 3725 is 1h
    // 2m 5s and loses its 5 seconds. The largest value is 1193046 whole hours with 1695 seconds
    // over, which is 28 minutes.
    const struct {
        uint32_t seconds;
        QString text;
    } cases[] = {
        {0, u"0s"_s},       {59, u"59s"_s},       {60, u"1m 0s"_s},
        {125, u"2m 5s"_s},  {3599, u"59m 59s"_s}, {3600, u"1h 0m"_s},
        {3725, u"1h 2m"_s}, {36000, u"10h 0m"_s}, {4294967295u, u"1193046h 28m"_s},
    };
    for (const auto& c : cases) EXPECT_EQ(StatsTab::duration(c.seconds), c.text) << c.seconds;
}

TEST(StatsFormats, StreaksSayDayOnlyForOne) {
    // Zero takes the plural too.
    EXPECT_EQ(StatsTab::streak(0), u"0 days"_s);
    EXPECT_EQ(StatsTab::streak(1), u"1 day"_s);
    EXPECT_EQ(StatsTab::streak(2), u"2 days"_s);
    EXPECT_EQ(StatsTab::streak(21), u"21 days"_s);
}

TEST(StatsFormats, ShadesGoByTheShareOfThePeakFirstBandFirst) {
    const QColor grey = QColor::fromRgbF(0.88f, 0.88f, 0.88f);
    const QColor lightest = QColor::fromRgbF(0.69f, 0.80f, 0.89f);
    const QColor light = QColor::fromRgbF(0.42f, 0.65f, 0.82f);
    const QColor dark = QColor::fromRgbF(0.17f, 0.46f, 0.71f);
    const QColor darkest = QColor::fromRgbF(0.06f, 0.29f, 0.52f);
    // The upper edge of a band belongs to it: 25, 50 and 80 of 100 still get the paler shade, and
    // 26, 51 and 81 the next. No words is grey whatever the peak, and a single word is never grey,
    // even against the largest peak. A peak of 0 with words must not divide by zero; it gives the
    // darkest shade.
    const struct {
        uint32_t words, peak;
        QColor colour;
    } cases[] = {
        {0, 1, grey},
        {0, 0, grey},
        {1, 4, lightest},
        {25, 100, lightest},
        {26, 100, light},
        {50, 100, light},
        {51, 100, dark},
        {80, 100, dark},
        {81, 100, darkest},
        {100, 100, darkest},
        {1, 1, darkest},
        {7, 0, darkest},
        {1, 4294967295u, lightest},
    };
    for (const auto& c : cases) {
        const QColor shade = Heatmap::shade(c.words, c.peak);
        // Compared as 8-bit values, the precision that reaches the screen, since QColor's own
        // comparison looks at finer components.
        EXPECT_EQ(shade.rgba(), c.colour.rgba()) << c.words << " of " << c.peak;
        EXPECT_EQ(shade.alpha(), 255);
    }
}

TEST_F(StatsScreen, WithoutDrivesItAsksForOneAndShowsNoFigures) {
    showTab();
    EXPECT_EQ(findNamed<QLabel>(tab.get(), u"Your writing"_s)->text(), u"Your writing"_s);
    // An empty list still has one entry, which carries the message.
    ASSERT_EQ(picker()->count(), 1);
    EXPECT_EQ(picker()->currentText(), u"No drives found"_s);
    EXPECT_EQ(button(u"Refresh"_s)->text(), u"Refresh"_s);
    // Refresh has to stay usable here, as it is what the status tells the person to press.
    EXPECT_TRUE(button(u"Refresh"_s)->isEnabled());
    EXPECT_EQ(button(u"Publish"_s)->text(), u"Publish"_s);
    EXPECT_FALSE(button(u"Publish"_s)->isEnabled());
    EXPECT_FALSE(figures()->isVisible());
    EXPECT_FALSE(heatmap()->isVisible());
    EXPECT_EQ(status(), plugIn);
}

TEST_F(StatsScreen, ADriveNotSetUpYetIsMarkedAndCannotBePublished) {
    TestDrive drive;
    drive.makeSample({u"--fresh"_s});
    MountedDrives mounted{drive.root()};
    showTab();
    ASSERT_EQ(model.drives().volumes().size(), 1);
    // The mark comes from the list entry, which still holds the state at the scan, even though
    // showing the tab has also loaded the drive.
    EXPECT_EQ(picker()->currentText(), model.drives().volumes()[0].name + u"  (not set up yet)"_s);
    EXPECT_EQ(status(), noStats);
    EXPECT_FALSE(figures()->isVisible());
    EXPECT_FALSE(heatmap()->isVisible());
    EXPECT_FALSE(button(u"Publish"_s)->isEnabled());
}

TEST_F(StatsScreen, ALoadedDriveShowsItsFiguresInOrderAndPublishWaitsWhileBusy) {
    TestDrive drive;
    drive.makeSample({u"--seed"_s, u"12"_s, u"--days"_s, u"60"_s});
    MountedDrives mounted{drive.root()};
    showTab();
    ASSERT_TRUE(model.summary());
    const pv_summary& s = *model.summary();
    EXPECT_EQ(picker()->currentText(), model.drives().volumes()[0].name);
    EXPECT_EQ(status(), u"Read from stats.db, record %1."_s.arg(s.seq));
    EXPECT_TRUE(figures()->isVisible());
    EXPECT_TRUE(heatmap()->isVisible());
    // What the event loop would do before the next paint: place what the load made visible.
    tab->layout()->activate();
    EXPECT_EQ(heatmap()->height(), Heatmap::fixedHeight);
    // The tab is 580 wide with a margin of 20 on either side, which leaves 540.
    EXPECT_EQ(heatmap()->width(), tab->width() - 2 * 20) << "the heatmap fills the width";
    EXPECT_GT(heatmap()->y(), figures()->geometry().bottom());

    // One value for each entry of labels, in the same order. Durations and streaks go through the
    // tab's own formatters, which have their own tests above.
    const QStringList expected = {
        QString::number(s.sessions),        StatsTab::duration(s.write_secs),
        StatsTab::duration(s.longest_secs), QString::number(s.words),
        QString::number(s.chars),           QString::number(s.pages),
        QString::number(s.saves),           QString::number(s.days_written),
        StatsTab::streak(s.streak_cur),     StatsTab::streak(s.streak_best),
    };
    // Starts below any possible position, so a first row at 0 still counts as under it.
    int above = -1;
    for (qsizetype i = 0; i < labels.size(); i++) {
        SCOPED_TRACE(qPrintable(labels[i]));
        QLabel* shown = value(labels[i]);
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->text(), expected[i]);
        // Its row's label beside it, each row under the one before.
        QList<QLabel*> rowLabels;
        // The figures are labels among these children too; comparing the text leaves just the one
        // that names the row.
        for (QLabel* label : figures()->findChildren<QLabel*>())
            if (label->text() == labels[i]) rowLabels << label;
        ASSERT_EQ(rowLabels.size(), 1);
        // Centres are compared rather than tops, as the two labels may differ in height.
        EXPECT_EQ(rowLabels[0]->geometry().center().y(), shown->geometry().center().y());
        EXPECT_LT(rowLabels[0]->geometry().right(), shown->geometry().left());
        EXPECT_GT(shown->geometry().top(), above);
        above = shown->geometry().top();
    }

    // The keyboard goes as the eye does: the picker, Refresh, the heatmap, Publish.
    const auto nextStop = [](QWidget* from) {
        QWidget* next = from->nextInFocusChain();
        // The focus chain also holds widgets that Tab skips, such as plain labels, so the loop
        // passes over them. The chain is a ring: with no other stop, the walk ends where it began.
        while (next != from && !(next->focusPolicy() & Qt::TabFocus))
            next = next->nextInFocusChain();
        return next;
    };
    EXPECT_EQ(nextStop(picker()), button(u"Refresh"_s));
    EXPECT_EQ(nextStop(button(u"Refresh"_s)), heatmap());
    EXPECT_EQ(nextStop(heatmap()), button(u"Publish"_s));
    EXPECT_TRUE(button(u"Publish"_s)->isEnabled());
    // The button has to follow the busy state by itself, with no reload in between.
    model.setBusy(true);
    EXPECT_FALSE(button(u"Publish"_s)->isEnabled());
    model.setBusy(false);
    EXPECT_TRUE(button(u"Publish"_s)->isEnabled());
}

TEST_F(StatsScreen, FiguresArePlainNumbersWithoutGrouping) {
    // A locale that groups thousands would show 1,234,567.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Without pinning, showing the tab would rescan, find no drive and put away the summary set by
    // hand below.
    model.drives().setPinned(true);
    pv_summary s{};
    s.sessions = 1234567;
    // The largest 32-bit value, which would come out as -1 if it were handled as signed.
    s.words = 4294967295u;
    s.chars = 10000;
    s.streak_cur = 1;
    s.streak_best = 0;
    s.write_secs = 3725;
    s.longest_secs = 59;
    model.setSummary(s);
    showTab();
    QLocale::setDefault(before);
    EXPECT_EQ(value(u"Writing sessions"_s)->text(), u"1234567"_s);
    EXPECT_EQ(value(u"Words typed"_s)->text(), u"4294967295"_s);
    EXPECT_EQ(value(u"Characters typed"_s)->text(), u"10000"_s);
    EXPECT_EQ(value(u"Time writing"_s)->text(), u"1h 2m"_s);
    EXPECT_EQ(value(u"Longest session"_s)->text(), u"59s"_s);
    EXPECT_EQ(value(u"Current streak"_s)->text(), u"1 day"_s);
    EXPECT_EQ(value(u"Best streak"_s)->text(), u"0 days"_s);
    // Never set above, so it is the zero that pv_summary{} starts with.
    EXPECT_EQ(value(u"Days written on"_s)->text(), u"0"_s);
}

TEST_F(StatsScreen, DimmedTextsFollowADarkPalette) {
    // Pinned so that showing the tab keeps the empty summary, which is enough to make the figures
    // appear.
    model.drives().setPinned(true);
    model.setSummary(pv_summary{});
    showTab();
    // Applied after the tab is shown, so the labels must react to the change; colours fixed when
    // they were made would fail. The argument is the dimmed colour expected below.
    const DarkPalette dark(QColor(0x9a, 0x9a, 0xa0));

    QLabel* rowLabel = nullptr;
    for (QLabel* label : figures()->findChildren<QLabel*>())
        if (label->text() == u"Words typed"_s) rowLabel = label;
    ASSERT_TRUE(rowLabel);
    EXPECT_EQ(rowLabel->palette().color(QPalette::WindowText), QColor(0x9a, 0x9a, 0xa0));
    EXPECT_EQ(findNamed<QLabel>(tab.get(), u"status"_s)->palette().color(QPalette::WindowText),
              QColor(0x9a, 0x9a, 0xa0));
    // The figure itself is not dimmed and keeps the palette's normal text colour.
    EXPECT_EQ(value(u"Words typed"_s)->palette().color(QPalette::WindowText),
              QColor(0xe0, 0xe0, 0xe0));
}

TEST_F(StatsScreen, ShowingTheTabAndRefreshLookForDrivesAfresh) {
    TestDrive first, second;
    first.makeSample({u"--days"_s, u"10"_s});
    second.makeSample({u"--days"_s, u"25"_s});
    {
        // Each block has its own set of mounted drives, which ends with the block, as if drives
        // were unplugged and others plugged in.
        MountedDrives mounted{first.root()};
        showTab();
        EXPECT_EQ(model.drives().root(), first.root());
        EXPECT_EQ(model.days().size(), 10);
    }
    // Calling show() on a tab that is already visible would bring no show event, and so no new
    // search.
    tab->hide();
    {
        MountedDrives mounted{second.root()};
        tab->show();
        EXPECT_EQ(model.drives().root(), second.root());
        EXPECT_EQ(model.days().size(), 25);
    }
    {
        // The second drive is the current one and is still mounted, so this also shows that a
        // rescan does not keep the earlier choice.
        MountedDrives mounted{first.root(), second.root()};
        button(u"Refresh"_s)->click();
        EXPECT_EQ(picker()->count(), 2);
        EXPECT_EQ(model.drives().root(), first.root()) << "a rescan chooses the first drive";
        EXPECT_EQ(model.days().size(), 10);
    }
}

TEST_F(StatsScreen, APickLoadsThatDriveOnce) {
    TestDrive first, second;
    first.makeSample({u"--days"_s, u"10"_s});
    second.makeSample({u"--days"_s, u"25"_s});
    MountedDrives mounted{first.root(), second.root()};
    showTab();
    ASSERT_EQ(model.drives().root(), first.root());

    // Every load starts by putting away what was shown.
    int loads = 0;
    // The lambda counts steps from a summary to none, not signals, because one load may announce
    // several changes.
    bool shown = model.summary().has_value();
    QObject::connect(&model, &ObservableModel::changed, tab.get(), [&] {
        if (shown && !model.summary()) loads++;
        shown = model.summary().has_value();
    });
    picker()->setFocus();
    // A key press takes the same path as a person's choice; Down moves from entry 0 to entry 1.
    QTest::keyClick(picker(), Qt::Key_Down);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(model.drives().root(), second.root());
    EXPECT_EQ(model.days().size(), 25);
    EXPECT_EQ(picker()->currentIndex(), 1);
    EXPECT_TRUE(heatmap()->isVisible());
}

TEST_F(HeatmapCells, TwoDaysTwoApartShowTheLast280DaysByTheirShareOfThePeak) {
    const uint32_t later = dayOf(2024, 3, 5);
    // The second number of each entry is its words. 1200 is the peak, so 300 is exactly a quarter
    // and falls in the lightest band.
    heatmap.setDays({{later - 2, 300, 600}, {later, 1200, 1800}});
    // Both ends count, so 280 days begin 279 before the last. At 7 days to a column that makes 40
    // columns.
    EXPECT_EQ(heatmap.start(), later - 279);
    EXPECT_EQ(heatmap.columns(), 40);
    EXPECT_FALSE(heatmap.cellOf(later - 280));
    EXPECT_FALSE(heatmap.cellOf(later + 1));

    // The widget is grabbed once and all 280 cells are read from that picture. It is in device
    // pixels, so on a screen with a scale of 2 the point (5, 5) is read at (10, 10).
    const QImage image = behind.grab().toImage();
    const qreal scale = image.devicePixelRatio();
    const QRgb grey = Heatmap::shade(0, 1).rgba();
    for (uint32_t day = later - 279; day <= later; day++) {
        const std::optional<QRectF> cell = heatmap.cellOf(day);
        ASSERT_TRUE(cell) << day;
        const QPoint at = heatmap.mapToParent(centre(*cell));
        // A day without an entry, such as the one between the two, is drawn grey rather than left
        // out.
        const QRgb expected = day == later       ? Heatmap::shade(1200, 1200).rgba()
                              : day == later - 2 ? Heatmap::shade(300, 1200).rgba()
                                                 : grey;
        EXPECT_EQ(image.pixel(QPoint(int(at.x() * scale), int(at.y() * scale))), expected)
            << "day " << day - heatmap.start() << " of the window";
    }
    // Oldest on the left, a week to a column, the week's days top to bottom.
    EXPECT_EQ(heatmap.cellOf(later - 279)->topLeft().x(), 0);
    // Cells are 9 wide with a gap of 2, a step of 11. Seven days on is one column to the right,
    // and one day on is one row down. Columns begin with the window's first day, whatever weekday
    // that is.
    EXPECT_EQ(heatmap.cellOf(later - 272)->left(), heatmap.cellOf(later - 279)->left() + 11);
    EXPECT_EQ(heatmap.cellOf(later - 278)->top(), heatmap.cellOf(later - 279)->top() + 11);
    EXPECT_EQ(heatmap.cellOf(later)->size(), QSizeF(9, 9));

    EXPECT_EQ(heatmap.accessibleDescription(),
              u"280 days shown, from Wed 31 May 2023 to Tue 5 Mar 2024; written on 2 of them; "
              u"the most words in a day: 1200."_s);
}

TEST_F(HeatmapCells, CellsAfterTheLastDayAreLeftUndrawn) {
    // Near the calendar's start fewer than 280 days exist: the window starts at the first day.
    heatmap.setDays({{100, 50, 60}, {110, 80, 90}});
    EXPECT_EQ(heatmap.start(), 100u);
    // Days 100 to 110 are 11 days: a full column of 7 and 4 more. That leaves three places empty
    // under the last cell, which the loop below checks.
    EXPECT_EQ(heatmap.columns(), 2);
    const QRectF last = *heatmap.cellOf(110); // the second column's fourth cell
    EXPECT_EQ(drawn(heatmap.mapToParent(centre(last))), Heatmap::shade(80, 80).rgba());
    for (int below = 1; below <= 3; below++) {
        // One step of 11 down for each missing day, to where its cell's centre would be.
        const QPoint after = heatmap.mapToParent(centre(last.translated(0, 11 * below)));
        EXPECT_EQ(drawn(after), QColor(Qt::magenta).rgba()) << below << " after the last day";
    }
}

TEST_F(HeatmapCells, ADayOfNoWordsIsGreyAgainstAPeakOfOne) {
    heatmap.setDays({{5000, 0, 120}});
    // Day 5000 is far enough from the start for a full window, so it begins at 4721 even though
    // only one day has an entry.
    EXPECT_EQ(heatmap.start(), 5000u - 279);
    EXPECT_EQ(drawn(heatmap.mapToParent(centre(*heatmap.cellOf(5000)))),
              Heatmap::shade(0, 1).rgba());
    // The peak is taken as at least 1, so the text says 1 although the day itself has no words.
    EXPECT_TRUE(heatmap.accessibleDescription().endsWith(
        u"written on 0 of them; the most words in a day: 1."_s));
}

TEST_F(HeatmapCells, WithoutDaysItSaysSo) {
    heatmap.setDays({});
    EXPECT_EQ(heatmap.columns(), 0);
    EXPECT_FALSE(heatmap.cellOf(0));
    EXPECT_EQ(heatmap.accessibleDescription(), u"No writing days recorded yet."_s);
    // Text, not cells: something other than the background is drawn on the left.
    const QImage image = heatmap.grab().toImage();
    bool inked = false;
    // The top right corner serves as the background colour. The search covers the left 120 pixels
    // and stops at the first one that differs.
    for (int x = 0; x < 120 && !inked; x++)
        for (int y = 0; y < image.height() && !inked; y++)
            inked = image.pixel(x, y) != image.pixel(image.width() - 1, 0);
    EXPECT_TRUE(inked);
}

TEST_F(HeatmapCells, HoveringACellTellsItsDateAndWords) {
    const uint32_t day = dayOf(2024, 3, 5);
    // One word and several, to check both the singular and the plural.
    heatmap.setDays({{day - 1, 1, 10}, {day, 812, 900}});
    const struct {
        uint32_t day;
        QString text;
    } cases[] = {
        {day, u"Tue 5 Mar 2024: 812 words"_s},
        {day - 1, u"Mon 4 Mar 2024: 1 word"_s},
    };
    for (const auto& c : cases) {
        const QPoint at = centre(*heatmap.cellOf(c.day));
        // The event is sent directly instead of waiting for the mouse to rest. It is handled
        // before sendEvent() returns, so the tooltip can be read at once.
        QHelpEvent hover(QEvent::ToolTip, at, heatmap.mapToGlobal(at));
        QApplication::sendEvent(&heatmap, &hover);
        EXPECT_EQ(QToolTip::text(), c.text);
        EXPECT_TRUE(QToolTip::isVisible());
    }
    // In a gap between cells there is nothing to tell.
    const QPoint gap = centre(*heatmap.cellOf(day)) + QPoint(0, 5);
    QHelpEvent hover(QEvent::ToolTip, gap, heatmap.mapToGlobal(gap));
    QApplication::sendEvent(&heatmap, &hover);
    // Qt hides a tooltip after a short delay, so this has to wait.
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }));
}

TEST_F(HeatmapCells, TheArrowKeysWalkTheCellsFromTheLastDay) {
    const uint32_t day = dayOf(2024, 3, 5);
    // The earlier day is one week and one day before the last, which is where Left and then Up
    // lead.
    heatmap.setDays({{day - 8, 40, 60}, {day, 812, 900}});
    // Exactly TabFocus: Tab reaches the heatmap, but a click does not give it the focus.
    EXPECT_EQ(heatmap.focusPolicy(), Qt::TabFocus);
    // Each step goes on from the cell the one before it reached, so their order matters. With no
    // cell chosen yet, the first key counts from the last day, 5 March, and Left lands on 27
    // February. A move that would leave the window stays where it is.
    const struct {
        Qt::Key key;
        QString text;
    } steps[] = {
        {Qt::Key_Left, u"Tue 27 Feb 2024: 0 words"_s}, // a week back
        {Qt::Key_Up, u"Mon 26 Feb 2024: 40 words"_s},
        {Qt::Key_Right, u"Mon 4 Mar 2024: 0 words"_s},
        {Qt::Key_Right, u"Mon 4 Mar 2024: 0 words"_s}, // no week after the last day
        {Qt::Key_End, u"Tue 5 Mar 2024: 812 words"_s},
        {Qt::Key_Down, u"Tue 5 Mar 2024: 812 words"_s}, // nor a day
        {Qt::Key_Home, u"Wed 31 May 2023: 0 words"_s},
    };
    for (const auto& step : steps) {
        QTest::keyClick(&heatmap, step.key);
        EXPECT_EQ(QToolTip::text(), step.text);
    }
}
