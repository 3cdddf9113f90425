// The Install tab on the offscreen platform over a flash model with stand-ins: the texts, the
// Show-all button through empty drives, the controls bound both ways, everything disabled during
// a write, and the bar, its pace and the status through a write and after it.
#include "FlashFixture.h"
#include "ScreenTest.h"

#include "installer/InstallTab.h"
#include "widgets/Style.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

const USBDrive stick{u"sdb"_s, u"SanDisk Ultra"_s, 30752636928ull};
const USBDrive card{u"sdc"_s, u"Kingston"_s, 8053063680ull};
const USBDrive readerA{u"sdd"_s, u"Card Reader"_s, 0};
const USBDrive readerB{u"sde"_s, u"Card Reader"_s, 0};

class InstallScreen : public ::testing::Test {
protected:
    QComboBox* picker() { return findNamed<QComboBox>(&tab, u"Target USB drive"_s); }
    QPushButton* button(const QString& name) { return findNamed<QPushButton>(&tab, name); }
    QPushButton* showAll() { return button(u"showAll"_s); }
    QLabel* label(const QString& name) { return findNamed<QLabel>(&tab, name); }
    QProgressBar* bar() { return findNamed<QProgressBar>(&tab, u"Progress"_s); }
    QString status() {
        return tab.findChild<QLabel*>(u"status"_s)->accessibleName(); // the whole line
    }
    double barShows() { return double(bar()->value()) / bar()->maximum(); }

    QStringList entries() {
        QStringList texts;
        for (int i = 0; i < picker()->count(); i++) texts << picker()->itemText(i);
        return texts;
    }

    void scan(QList<USBDrive> drives) {
        f.scanned = std::move(drives);
        f.model->refresh();
    }

    FlashFixture f;
    InstallTab tab{*f.model};
};

TEST_F(InstallScreen, WithNoDrivesThePickerSaysSoAndInstallIsOff) {
    scan({});
    EXPECT_TRUE(label(u"Install Penvale to a USB drive"_s));
    EXPECT_TRUE(label(u"Target USB drive:"_s));
    EXPECT_EQ(entries(), QStringList{u"No USB drives found"_s});
    EXPECT_TRUE(showAll()->isHidden());
    EXPECT_TRUE(button(u"Refresh"_s)->isEnabled());
    EXPECT_FALSE(button(u"Install"_s)->isEnabled());
    EXPECT_TRUE(button(u"Install"_s)->isDefault());
    EXPECT_EQ(status(), u"No USB drives found."_s);

    EXPECT_EQ(findNamed<QGroupBox>(&tab, u"Boot mode"_s)->title(), u"Boot mode"_s);
    EXPECT_EQ(findNamed<QGroupBox>(&tab, u"Filesystem"_s)->title(), u"Filesystem"_s);
    EXPECT_TRUE(button(u"UEFI"_s)->isChecked());
    EXPECT_FALSE(button(u"BIOS / Legacy"_s)->isChecked());
    EXPECT_TRUE(button(u"FAT32"_s)->isChecked());
    EXPECT_FALSE(button(u"exFAT"_s)->isChecked());

    QLabel* notes = label(u"notes"_s);
    EXPECT_EQ(notes->text(), f.model->notes());
    EXPECT_EQ(notes->height(), 84);
    EXPECT_EQ(notes->font().pixelSize(), 12);
    EXPECT_EQ(notes->palette().color(QPalette::WindowText), Style::sRGB(0.3, 0.3, 0.3));
    {
        // Dark grey would not read on a dark window: the notes are dimmed text there instead.
        const DarkPalette dark(QColor(0x90, 0x90, 0x90));
        EXPECT_EQ(notes->palette().color(QPalette::WindowText), QColor(0x90, 0x90, 0x90));
    }
    EXPECT_EQ(notes->palette().color(QPalette::WindowText), Style::sRGB(0.3, 0.3, 0.3));
    QLabel* warning = label(u"Everything on the selected drive will be erased."_s);
    EXPECT_EQ(warning->palette().color(QPalette::WindowText),
              Style::sRGB(176.0 / 255, 0, 32.0 / 255));
    EXPECT_EQ(barShows(), 0);
    EXPECT_EQ(bar()->format(), u"%p%"_s);
}

TEST_F(InstallScreen, OnlyEmptyDrivesAreOfferedThroughShowAll) {
    scan({readerA, readerB});
    EXPECT_EQ(entries(), QStringList{u"No USB drives found"_s});
    EXPECT_FALSE(showAll()->isHidden());
    EXPECT_EQ(showAll()->text(), u"Show all (2)"_s);
    EXPECT_FALSE(button(u"Install"_s)->isEnabled());
    EXPECT_EQ(status(), u"2 empty drive(s) hidden — click Show all."_s);

    showAll()->click();
    EXPECT_EQ(entries(), (QStringList{readerA.displayLine(), readerB.displayLine()}));
    EXPECT_EQ(showAll()->text(), u"Hide empty"_s);
    EXPECT_EQ(picker()->currentText(), readerA.displayLine());
    EXPECT_TRUE(button(u"Install"_s)->isEnabled());
    EXPECT_EQ(status(), u"2 external USB drive(s) found."_s);

    showAll()->click();
    EXPECT_FALSE(f.model->showAll());
    EXPECT_EQ(entries(), QStringList{u"No USB drives found"_s});
    EXPECT_EQ(showAll()->text(), u"Show all (2)"_s);
    EXPECT_FALSE(button(u"Install"_s)->isEnabled());
}

TEST_F(InstallScreen, ControlsAreBoundBothWays) {
    scan({stick, card, readerA}); // the card is smaller, so listed first
    EXPECT_EQ(entries(), (QStringList{card.displayLine(), stick.displayLine()}));
    EXPECT_EQ(showAll()->text(), u"Show all (1)"_s);
    EXPECT_EQ(picker()->currentText(), card.displayLine());

    QTest::keyClick(picker(), Qt::Key_Down); // a person picks the next drive
    EXPECT_EQ(f.model->selection(), u"sdb"_s);
    f.model->setSelection(u"sdc"_s);
    EXPECT_EQ(picker()->currentText(), card.displayLine());
    f.model->setSelection(u"gone"_s);
    EXPECT_EQ(picker()->currentIndex(), -1) << "no entry claims a drive that is not listed";
    EXPECT_FALSE(button(u"Install"_s)->isEnabled());
    f.model->setSelection(u"sdc"_s);

    // The notes follow each choice at once, whichever side makes it.
    button(u"BIOS / Legacy"_s)->click();
    EXPECT_EQ(f.model->boot(), BootMode::bios);
    EXPECT_TRUE(label(u"notes"_s)->text().startsWith(u"BIOS / Legacy: older PCs"_s));
    f.model->setFs(FSChoice::exfat);
    EXPECT_TRUE(button(u"exFAT"_s)->isChecked());
    EXPECT_FALSE(button(u"FAT32"_s)->isChecked());
    EXPECT_TRUE(label(u"notes"_s)->text().endsWith(FSChoices::note(FSChoice::exfat)));
    button(u"FAT32"_s)->click();
    EXPECT_EQ(f.model->fs(), FSChoice::fat32);
    EXPECT_EQ(label(u"notes"_s)->text(), f.model->notes());

    // Refresh rescans; the choice of drive stays while it is listed.
    f.scanned = {stick, card, readerA, readerB};
    button(u"Refresh"_s)->click();
    EXPECT_EQ(showAll()->text(), u"Show all (2)"_s);
    EXPECT_EQ(picker()->currentText(), card.displayLine());
}

TEST_F(InstallScreen, AWriteDisablesEveryControlAndReturnWithIt) {
    scan({stick, readerA});
    f.model->setBusy(true);
    for (QWidget* control : std::initializer_list<QWidget*>{
             picker(), showAll(), button(u"Refresh"_s), button(u"UEFI"_s),
             button(u"BIOS / Legacy"_s), button(u"FAT32"_s), button(u"exFAT"_s),
             button(u"Install"_s)})
        EXPECT_FALSE(control->isEnabled()) << control->accessibleName().toStdString();
    QTest::keyClick(picker(), Qt::Key_Return);
    EXPECT_TRUE(f.alerts.shown.empty()) << "Return does nothing while Install is off";

    f.model->setBusy(false);
    EXPECT_TRUE(picker()->isEnabled());
    EXPECT_TRUE(button(u"exFAT"_s)->isEnabled());
    f.alerts.answers = {0}; // Cancel
    QTest::keyClick(picker(), Qt::Key_Return);
    ASSERT_EQ(f.alerts.shown.size(), 1u);
    EXPECT_EQ(f.alerts.shown[0].title, u"Confirm erase"_s);
    EXPECT_EQ(status(), u"1 external USB drive(s) found, 1 empty hidden."_s);
}

TEST_F(InstallScreen, TheTabRescansWhenShownButNotDuringAWrite) {
    f.scanned = {stick};
    tab.show();
    // The first time just after the tab has painted; afterwards as it is shown.
    EXPECT_TRUE(QTest::qWaitFor([&] { return entries() == QStringList{stick.displayLine()}; }));
    tab.hide();
    f.scanned = {stick, card};
    f.model->setBusy(true);
    f.model->setStatus(u"Writing… 12 MB"_s);
    tab.show();
    EXPECT_EQ(entries(), QStringList{stick.displayLine()});
    EXPECT_EQ(status(), u"Writing… 12 MB"_s);
}

TEST_F(InstallScreen, TheBarGlidesDuringAWriteAndJumpsOtherwise) {
    f.model->setBusy(true);
    f.model->setProgress(0.5);
    EXPECT_LT(barShows(), 0.5) << "on its way";
    ASSERT_TRUE(QTest::qWaitFor([&] { return barShows() == 0.5; }, 5000));
    f.model->setProgress(0.1); // the read-back starting over
    EXPECT_EQ(barShows(), 0.1);
    f.model->setProgress(0.6);
    f.model->setBusy(false); // the outcome arrives mid-glide
    EXPECT_EQ(barShows(), 0.6);
    f.model->setProgress(0.25);
    EXPECT_EQ(barShows(), 0.25);
}

TEST_F(InstallScreen, ThePaceGoesIntoTheBarWhileAWriteRuns) {
    f.model->setBusy(true);
    EXPECT_EQ(bar()->format(), u"%p%"_s) << "nothing measured yet";
    f.model->setPace(Pace{12.5 * 1048576, 150});
    EXPECT_EQ(bar()->format(), u"%p% · 12.5 MB/s · about 3 min left"_s);
    EXPECT_EQ(bar()->toolTip(), u"12.5 MB/s · about 3 min left"_s);
    f.model->setBusy(false);
    EXPECT_EQ(bar()->format(), u"%p%"_s);
    EXPECT_EQ(bar()->toolTip(), QString());

    struct Case {
        Pace pace;
        QString text;
    } cases[] = {
        {{512 * 1024, std::nullopt}, u"512 KB/s"_s},
        {{142 * 1048576, 30}, u"142 MB/s · less than a minute left"_s},
        {{3 * 1048576, 4000}, u"3.0 MB/s · about 1 h 7 min left"_s},
        {{0, std::nullopt}, u"0 KB/s"_s},
        {{1024, 1e300}, u"1 KB/s"_s},
        {{1024, std::numeric_limits<double>::infinity()}, u"1 KB/s"_s},
    };
    for (const Case& c : cases) EXPECT_EQ(InstallTab::paceText(c.pace), c.text);
}

TEST_F(InstallScreen, AWriteMovesTheBarBetweenReportsAndLeavesItsEndOnScreen) {
    scan({stick});
    // Four reports a quarter of a second apart, then the writer gives up half-way.
    f.launch->output = "P 1048576 8388608\nP 2097152 8388608\nP 3145728 8388608\n"
                       "P 4194304 8388608\nERR The drive went away.\n";
    f.launch->pauseMs = 250;
    int moves = 0;
    QObject::connect(bar(), &QProgressBar::valueChanged, [&] { moves++; });
    tab.show();
    button(u"Install"_s)->click();
    ASSERT_TRUE(f.waitForOutcome());
    EXPECT_GT(moves, 8) << "more often than the writer reports";
    EXPECT_EQ(barShows(), 0.5);
    EXPECT_EQ(status(), u"Failed: The drive went away."_s);
    EXPECT_TRUE(button(u"Install"_s)->isEnabled());
}

TEST_F(InstallScreen, ALongStatusStaysOnOneLine) {
    tab.resize(480, 420);
    tab.show();
    const QString message = u"Failed: "_s + QString(400, u'x');
    f.model->setStatus(message);
    QLabel* line = tab.findChild<QLabel*>(u"status"_s);
    EXPECT_TRUE(line->text().endsWith(u"…"_s));
    EXPECT_EQ(line->toolTip(), message);
    EXPECT_EQ(line->accessibleName(), message);
    EXPECT_LE(tab.width(), 480) << "the window is not widened by it";
}

} // namespace
