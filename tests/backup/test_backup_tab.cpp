// The Backup tab on the offscreen platform, in a world of its own: settings in a temporary file,
// its own workers, a fake computer for the cloud checks, sample drives found through
// PV_VOLUMES, and the file manager replaced by a list of the folders it was asked to open.
#include "BackupFixture.h"
#include "ScreenTest.h"
#include "backup/BackupModel.h"
#include "backup/BackupTab.h"
#include "common/Settings.h"
#include "common/Workers.h"
#include "widgets/DrivePicker.h"
#include "widgets/PathLabel.h"
#include "widgets/Style.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

#include <chrono>
#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QColor darkRed = Style::warningColour();

// A test first sets the settings and the mounted drives, then calls makeTab() or shownReady(). The
// member order matters: runtimeFolder needs the path of runtime, and tab is declared after model,
// which it is built on, so it is destroyed first.
class BackupTabTest : public BackupTest {
protected:
    // The tab's model and the tab, built when a test has set up the world it starts in.
    BackupTab& makeTab(AutomaticBackup::Intervals intervals = {}) {
        model = std::make_unique<BackupModel>(settings, workers, env, intervals);
        // Set before the tab exists, so no click can reach a real file manager.
        model->reveal = [this](const QString& folder) { revealed.append(folder); };
        tab = std::make_unique<BackupTab>(*model);
        tab->resize(580, 560);
        return *tab;
    }
    // The tab with the sample drive plugged in and the destination chosen, on screen.
    BackupTab& shownReady(const QString& destination = {}) {
        settings.setBackupDestination(destination.isEmpty() ? dest.path() : destination);
        // Plugging drives in or out means replacing this object; emplace destroys the old one
        // before it builds the new one.
        mounted.emplace(std::initializer_list<QString>{drive.root()});
        makeTab().show();
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this function must
        // return the tab.
        EXPECT_EQ(model->status(), BackupModel::readyText());
        return *tab;
    }

    QPushButton* button(const QString& text) { return findNamed<QPushButton>(tab.get(), text); }
    QLabel* label(const QString& name) { return findNamed<QLabel>(tab.get(), name); }
    QString folder() const {
        // Dereferences the chosen volume, so it may be called just while a drive is selected. The
        // result changes when another drive is chosen.
        return Backup::backupFolder(*model->drives().volume(), model->destination());
    }
    bool waitUntilIdle() {
        // Gives false if the work is still going after 20 seconds, so callers wrap it in
        // ASSERT_TRUE before they look at results.
        return eventually([&] { return !model->busy(); }, 20000);
    }
    // The enabled states of Back up now, Check the copies and Open the folder.
    std::vector<bool> enabled() {
        return {button(u"Back up now"_s)->isEnabled(), button(u"Check the copies"_s)->isEnabled(),
                button(u"Open the folder"_s)->isEnabled()};
    }

    // Lock files in a runtime folder of this test's own.
    QTemporaryDir runtime;
    EnvironmentGuard runtimeFolder{"XDG_RUNTIME_DIR", runtime.path().toUtf8()};
    // Starts with an empty list, so the tab finds no drive until a test plugs one in.
    std::optional<MountedDrives> mounted{std::in_place, std::initializer_list<QString>{}};
    QTemporaryDir config;
    Settings settings{config.filePath(u"settings.ini"_s)};
    Workers workers;
    std::unique_ptr<BackupModel> model;
    std::unique_ptr<BackupTab> tab;
    QStringList revealed;
};

// How many of the widget's pixels are drawn in colour (give or take rounding).
int pixelsOf(QWidget* widget, const QColor& colour) {
    // Paints the widget afresh and compares red, green and blue, each within 2. The blended edges
    // of smoothed letters fall outside that, so the count is good for telling none from some, not
    // for measuring text.
    const QImage image = widget->grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); y++)
        for (int x = 0; x < image.width(); x++) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) <= 2 &&
                std::abs(c.green() - colour.green()) <= 2 &&
                std::abs(c.blue() - colour.blue()) <= 2)
                count++;
        }
    return count;
}

} // namespace

TEST_F(BackupTabTest, NoDriveTextsAndOrder) {
    settings.setBackupDestination(dest.path());
    makeTab().show();

    struct Text {
        QString text;
        int pixels; // 0: the application's font
        bool secondary;
    };
    const Text texts[] = {
        {u"Back up your writing"_s, 18, false},
        {u"Keep a copy of your writing somewhere other than the stick. Choose a folder once and "
         u"copies keep happening while this app is open."_s,
         0, true},
        {u"Drive"_s, 0, false},
        {u"Copy to"_s, 0, true},
        {u"Copies go to a folder chosen in Settings."_s, 11, true},
        {u"Copies are only ever added or updated: nothing in the folder is deleted, so a document "
         u"you lose from the stick is still in the copy. Every copy is checked as it is made. "
         u"Documents and version history travel; the drive's keys and statistics do not."_s,
         11, true},
    };
    const QList<QLabel*> labels = tab->findChildren<QLabel*>();
    for (const Text& expected : texts) {
        const auto found = std::find_if(labels.begin(), labels.end(), [&](QLabel* l) {
            // The & that marks a label's shortcut letter is removed before comparing, so "&Drive"
            // matches "Drive".
            return QString(l->text()).remove(u'&') == expected.text;
        });
        // Stops the test here, since found is dereferenced next.
        ASSERT_NE(found, labels.end()) << qPrintable(expected.text);
        const QLabel* shown = *found;
        EXPECT_TRUE(shown->isVisible()) << qPrintable(expected.text);
        if (expected.pixels) {
            EXPECT_EQ(shown->font().pixelSize(), expected.pixels) << qPrintable(expected.text);
        }
        // Compares two truth values, so a text that is dimmed but should not be fails as surely as
        // the reverse.
        EXPECT_EQ(shown->palette().color(QPalette::WindowText) == Style::secondaryColour(*tab),
                  expected.secondary)
            << qPrintable(expected.text);
    }
    EXPECT_TRUE(label(u"Back up your writing"_s)->font().bold());
    // The buddy is the widget that gets the focus when the label's shortcut is pressed.
    EXPECT_EQ(label(u"Drive"_s)->buddy(), findNamed<DrivePicker>(tab.get(), u"Drive"_s));
    EXPECT_EQ(button(u"Check the copies"_s)->toolTip(),
              u"Every copy is checked as it is made, by comparing a fingerprint of the file that "
              u"arrived with the one that left, and older copies are re-checked a few at a time. "
              u"Press Check the copies to go through all of them now."_s);
    EXPECT_TRUE(button(u"Back up now"_s)->isDefault());

    // No drive: the picker's single entry, nothing to back up, the folder still opens.
    auto* picker = findNamed<DrivePicker>(tab.get(), u"Drive"_s);
    ASSERT_EQ(picker->count(), 1);
    EXPECT_EQ(picker->currentText(), u"No drives found"_s);
    EXPECT_LE(picker->width(), 380);
    // Opening the folder needs just a destination, which is set; the other two also need a drive.
    EXPECT_EQ(enabled(), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(label(u"status"_s)->text(), u"Plug in a Penvale drive and press Refresh."_s);
    EXPECT_FALSE(label(u"warning"_s)->isVisible());
    EXPECT_EQ(findNamed<PathLabel>(tab.get(), u"destination"_s)->path(), dest.path());

    // Tab goes through the controls as they are read: top to bottom, left to right.
    const QList<QWidget*> order = {picker,
                                   button(u"Refresh"_s),
                                   findNamed<PathLabel>(tab.get(), u"destination"_s),
                                   button(u"Back up now"_s),
                                   button(u"Check the copies"_s),
                                   button(u"Open the folder"_s)};
    QList<QWidget*> chain;
    // The focus chain is a ring that also holds widgets Tab skips, so those are filtered out. The
    // walk stops after six matches; with fewer controls it would come round to the picker again
    // and the comparison would fail.
    for (QWidget* w = picker; chain.size() < order.size(); w = w->nextInFocusChain())
        if (w->focusPolicy() & Qt::TabFocus) chain.append(w);
    EXPECT_EQ(chain, order);
}

TEST_F(BackupTabTest, NoDestinationDisablesAllThree) {
    mounted.emplace(std::initializer_list<QString>{drive.root()});
    makeTab().show();
    EXPECT_EQ(findNamed<PathLabel>(tab.get(), u"destination"_s)->text(), u"No folder chosen"_s);
    // A drive is plugged in here, so the missing destination alone disables all three.
    EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(label(u"status"_s)->text(),
              u"Choose a folder, or one of the services found on this computer."_s);

    // The folder chosen elsewhere (the Settings tab) reaches the tab at once.
    model->choose(dest.path());
    // Nothing waits between choose() and these checks, so the tab has to be up to date when the
    // call returns.
    EXPECT_EQ(findNamed<PathLabel>(tab.get(), u"destination"_s)->path(), dest.path());
    EXPECT_EQ(enabled(), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(label(u"status"_s)->text(),
              u"Ready. Press Back up now, or leave it to happen on its own."_s);
}

TEST_F(BackupTabTest, RunsFromTheTabAndTheirReports) {
    shownReady();
    // The order of the rows matters: the first run makes the copies that the second goes through.
    const struct {
        QString button;
        QString during;
        QString report;
    } runs[] = {
        {u"Back up now"_s, u"Copying..."_s, u"Copied "_s},
        {u"Check the copies"_s, u"Checking every copy against the drive..."_s, u"Re-checked "_s},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(qPrintable(run.button));
        QTest::mouseClick(button(run.button), Qt::LeftButton);
        // The click must start the run before it returns; otherwise the texts and button states
        // checked next would mean nothing.
        ASSERT_TRUE(model->busy());
        EXPECT_EQ(enabled(), (std::vector<bool>{false, false, true}));
        EXPECT_EQ(label(u"status"_s)->text(), run.during);

        ASSERT_TRUE(waitUntilIdle());
        EXPECT_EQ(enabled(), (std::vector<bool>{true, true, true}));
        // Read from the accessible name because the visible text may be shortened to fit, while
        // this keeps the whole status.
        const QString status = label(u"status"_s)->accessibleName();
        EXPECT_EQ(status, model->status());
        EXPECT_TRUE(status.contains(run.report)) << qPrintable(status);
        EXPECT_TRUE(status.endsWith(u"  -  "_s + folder())) << qPrintable(status);
    }
    EXPECT_TRUE(QFileInfo::exists(folder() + u"/novel.md"_s));

    QTest::mouseClick(button(u"Open the folder"_s), Qt::LeftButton);
    // Comparing the whole list also shows that neither run opened the folder by itself.
    EXPECT_EQ(revealed, QStringList{folder()});
}

TEST_F(BackupTabTest, ALongFolderIsShortenedInTheMiddleNotCutOff) {
    const QString deep = dest.path() + u"/Writing backups of the long winter project/copies of "
                                       u"everything on the stick/kept-here-for-a-long-while"_s;
    ASSERT_TRUE(QDir().mkpath(deep));
    shownReady(deep);
    // A larger minimum would force the window wider than the 580 pixels makeTab() gives it, which
    // is how an unshortened path would show.
    EXPECT_LE(tab->minimumSizeHint().width(), 580);
    QTest::mouseClick(button(u"Back up now"_s), Qt::LeftButton);
    ASSERT_TRUE(waitUntilIdle());
    // A changed label text posts a layout request. Delivering it now brings the label to its final
    // size before the widths below are measured.
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);

    // The summary, then the time and the folder on one line: its start and its end shown.
    QLabel* status = label(u"status"_s);
    const QStringList lines = status->text().split(u'\n');
    ASSERT_EQ(lines.size(), 2) << qPrintable(status->text());
    // The model keeps the full text and the tab shortens just what it shows, so the summary line
    // must match exactly while the second line is compared at its two ends.
    EXPECT_EQ(lines[0], model->status().section(u'\n', 0, 0));
    EXPECT_LE(status->fontMetrics().horizontalAdvance(lines[1]), status->contentsRect().width());
    EXPECT_TRUE(lines[1].contains(u"…"_s));
    // section() from 1 takes everything after the first line break; its first ten characters must
    // survive the shortening.
    EXPECT_TRUE(lines[1].startsWith(model->status().section(u'\n', 1).left(10)));
    EXPECT_TRUE(lines[1].endsWith(u"/Penvale/"_s + model->drives().volume()->name));
    // The full path stays available to screen readers and on hover, although the label shows it
    // cut.
    EXPECT_EQ(status->accessibleName(), model->status());
    EXPECT_EQ(status->toolTip(), model->status());
    EXPECT_LE(status->geometry().right(), tab->width() - Style::margin);

    // A path in the warning wraps with the words around it, shortened only where it must.
    BackupResult failed;
    // A made-up result handed straight to showResult() brings up the warning without a real
    // failing run.
    failed.failed = {deep + u"/a.md (could not read it on the drive)"_s};
    model->showResult(failed);
    QLabel* warning = label(u"warning"_s);
    EXPECT_TRUE(warning->text().startsWith(u"One copy could not be verified: "_s));
    EXPECT_TRUE(warning->text().endsWith(u"a.md (could not read it on the drive)"_s));
    // Lines break at spaces, so any single word wider than the label would be clipped. The
    // folder's name contains spaces itself, and each of its pieces has to fit as well.
    for (const QString& word : warning->text().split(u' '))
        EXPECT_LE(warning->fontMetrics().horizontalAdvance(word), warning->contentsRect().width());
}

TEST_F(BackupTabTest, ASeriousWarningInDarkRedANoteDimmed) {
    shownReady();
    auto* warning = label(u"warning"_s);
    BackupResult failed;
    failed.copied = 1;
    // Two failures give the plural wording and the "; " between them; the test above covers the
    // single one. The one successful copy must not hide the warning.
    failed.failed = {u"a.md (x)"_s, u"b.md (y)"_s};
    model->showResult(failed);
    ASSERT_TRUE(warning->isVisible());
    EXPECT_EQ(warning->text(), u"2 copies could not be verified: a.md (x); b.md (y)"_s);
    EXPECT_EQ(warning->font().pixelSize(), 11);
    EXPECT_TRUE(warning->wordWrap());
    EXPECT_EQ(warning->palette().color(QPalette::WindowText), darkRed);
    // The palette says which colour is asked for; the pixels show that it is really the one
    // painted.
    EXPECT_GT(pixelsOf(warning, darkRed), 0);

    // A clean run into the folder of a sync client that is running: a note, dimmed.
    model->choose(computer.folder(u"Dropbox"_s));
    // The probe reads this list when asked, so setting it after the model was built still counts.
    computer.running = {u"dropbox"_s};
    // An empty result reports no failures, so whatever warning appears comes from the cloud check
    // alone.
    model->showResult(BackupResult{});
    ASSERT_TRUE(warning->isVisible());
    EXPECT_TRUE(warning->text().startsWith(u"The copies reach Dropbox's folder"_s));
    EXPECT_EQ(warning->palette().color(QPalette::WindowText), Style::secondaryColour(*tab));
    EXPECT_EQ(pixelsOf(warning, darkRed), 0);

    computer.running.clear();
    // Same folder, but with the client gone the note must go too, which shows that it is worked
    // out again for each result.
    model->showResult(BackupResult{});
    EXPECT_FALSE(warning->isVisible());
}

TEST_F(BackupTabTest, DimmedTextsFollowADarkPalette) {
    shownReady();
    model->setWarning(u"a note"_s);
    model->setWarningIsSerious(false);
    // Switched on after the tab is on screen, so the labels must react to the change instead of
    // keeping the colours they were built with.
    const DarkPalette dark(QColor(0xa0, 0xa0, 0xa0));

    // If the dimmed colour itself were wrong, the label checks below would mislead, so the test
    // ends here in that case.
    ASSERT_EQ(Style::secondaryColour(*tab), QColor(0xa0, 0xa0, 0xa0));
    for (const QString& name :
         {u"status"_s, u"warning"_s, u"Copies go to a folder chosen in Settings."_s})
        EXPECT_EQ(label(name)->palette().color(QPalette::WindowText), QColor(0xa0, 0xa0, 0xa0))
            << qPrintable(name);
    // The heading is ordinary text and takes the lighter grey, not the dimmed one.
    EXPECT_EQ(label(u"Back up your writing"_s)->palette().color(QPalette::WindowText),
              QColor(0xe0, 0xe0, 0xe0));
}

TEST_F(BackupTabTest, ReturnMeansBackUpNowWhenItIsEnabled) {
    mounted.emplace(std::initializer_list<QString>{drive.root()});
    makeTab().show();
    auto* picker = findNamed<DrivePicker>(tab.get(), u"Drive"_s);
    QTest::keyClick(picker, Qt::Key_Return); // no destination: Back up now is disabled
    EXPECT_FALSE(model->busy());
    // The status still asks for a folder, so the key press neither started a run nor changed the
    // message.
    EXPECT_EQ(model->status(), BackupModel::chooseText());

    model->choose(dest.path());
    // The key goes to the picker, not to the button, so this works just because Back up now is the
    // default button and is now enabled.
    QTest::keyClick(picker, Qt::Key_Return);
    EXPECT_TRUE(model->busy());
    EXPECT_EQ(label(u"status"_s)->text(), u"Copying..."_s);
    ASSERT_TRUE(waitUntilIdle());

    // A focused button answers Return itself.
    QTest::keyClick(button(u"Open the folder"_s), Qt::Key_Return);
    // Had the key gone on to the default button as well, a backup would be running now.
    EXPECT_FALSE(model->busy());
    EXPECT_EQ(revealed, QStringList{folder()});
}

TEST_F(BackupTabTest, ShowingRescansAndStartsTheAutomaticBackup) {
    settings.setBackupDestination(dest.path());
    // The repeating timer fires every 100 ms, so a backup soon starts without a click; the settle
    // time is 3 seconds.
    makeTab({100ms, 3s});
    auto* picker = findNamed<DrivePicker>(tab.get(), u"Drive"_s);
    // The drive is plugged in after the tab is built but before it is shown, which separates a
    // scan on construction from one on showing.
    mounted.emplace(std::initializer_list<QString>{drive.root()});
    EXPECT_EQ(picker->currentText(), u"No drives found"_s); // not shown yet: no scan

    tab->show();
    // Still one entry: the drive replaces "No drives found" and is not added below it.
    EXPECT_EQ(picker->count(), 1);
    EXPECT_EQ(picker->currentText(), DrivePicker::entryText(*model->drives().volume()));
    EXPECT_EQ(model->drives().root(), drive.root());
    // No button pressed: the automatic run reports.
    ASSERT_TRUE(eventually([&] { return model->status().startsWith(u"Copied "_s); }, 20000))
        << qPrintable(model->status());
    EXPECT_TRUE(label(u"status"_s)->accessibleName().startsWith(u"Copied "_s));

    // Shown again with a second drive plugged in: it is found.
    tab->hide();
    TestDrive second;
    // A seed other than the fixture's 11, for a second sample drive.
    second.makeSample({u"--seed"_s, u"12"_s});
    mounted.emplace(std::initializer_list<QString>{drive.root(), second.root()});
    tab->show();
    ASSERT_EQ(picker->count(), 2);

    // Choosing it changes the choice and nothing else.
    const QString status = model->status();
    // Moves the picker from the first drive to the second, as a user would from the keyboard.
    QTest::keyClick(picker, Qt::Key_Down);
    EXPECT_EQ(model->drives().root(), second.root());
    EXPECT_FALSE(model->busy());
    EXPECT_EQ(model->status(), status);

    // Refresh scans again: the first drive is chosen once more.
    QTest::mouseClick(button(u"Refresh"_s), Qt::LeftButton);
    EXPECT_EQ(model->drives().root(), drive.root());
}

// A backup put back onto a freshly flashed stick from the tab: offered once the folder holds a
// backup, asked about, shown with its progress, and reported.
TEST_F(BackupTabTest, PutsABackupBackOntoAnotherDrive) {
    shownReady();
    // One button serves the whole test, so its enabled state can be followed from no backup,
    // through an offered one, to a running restore.
    QPushButton* putBack = button(BackupModel::putBackText());
    EXPECT_FALSE(putBack->isEnabled()) << "nothing to put back yet";
    button(u"Back up now"_s)->click();
    ASSERT_TRUE(waitUntilIdle());
    // Kept now because folder() follows the chosen drive and would give another answer once the
    // fresh one is plugged in.
    const QString backup = folder();

    TestDrive fresh;
    fresh.makeSample({u"--fresh"_s});
    // The new list leaves the sample drive out, so the fresh one is the sole choice; the sample's
    // files stay on disk for the comparison at the end.
    mounted.emplace(std::initializer_list<QString>{fresh.root()});
    button(u"Refresh"_s)->click();
    ASSERT_EQ(model->drives().root(), fresh.root());
    ASSERT_TRUE(putBack->isEnabled());

    QList<BackupRestore::Found> offered;
    // Stands in for the question put to the user: it notes what was offered and returns no folder,
    // which counts as cancelling.
    tab->chooseBackup = [&](const QList<BackupRestore::Found>& backups) {
        offered = backups;
        return std::optional<QString>();
    };
    putBack->click();
    ASSERT_EQ(offered.size(), 1);
    EXPECT_EQ(offered[0].folder, backup);
    // The number offered must agree with the backup's own manifest.
    EXPECT_EQ(offered[0].files, BackupManifest(backup).entries.size());
    EXPECT_FALSE(model->busy()) << "cancelled";

    bool sawProgress = false;
    // Progress is there during the run and may be gone by its end, so it is looked for at each
    // change; |= keeps a single sighting.
    QObject::connect(model.get(), &ObservableModel::changed,
                     [&] { sawProgress |= model->putBackProgress().has_value(); });
    tab->chooseBackup = [](const QList<BackupRestore::Found>& backups) {
        return std::optional<QString>(backups[0].folder);
    };
    putBack->click();
    // Disabled as soon as the click returns, so a second restore cannot be started over the first.
    EXPECT_FALSE(putBack->isEnabled());
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_TRUE(sawProgress);
    EXPECT_TRUE(model->status().startsWith(u"Put back "_s)) << model->status().toStdString();
    // The list comes from walking the original drive, not from the manifest, so a file that the
    // backup or the restore dropped would show up here. Extra files on the fresh drive are not
    // looked for.
    for (const QString& rel : eligible())
        EXPECT_EQ(fresh.read(rel), drive.read(rel)) << rel.toStdString();
}
