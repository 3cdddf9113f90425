// The Settings tab on the offscreen platform, in a world of its own: settings in a temporary
// file, a loopback update server (or a closed port), a fake computer whose home folder holds the
// cloud folders, a sample drive, and a stand-in for the folder dialog that answers as told.
#include "BackupFixture.h"
#include "CannedServer.h"
#include "ScreenTest.h"

#include "backup/BackupModel.h"
#include "backup/BackupTab.h"
#include "common/Settings.h"
#include "common/Workers.h"
#include "settings/SettingsModel.h"
#include "settings/SettingsTab.h"
#include "widgets/FolderPicker.h"
#include "widgets/PathLabel.h"
#include "widgets/Style.h"

#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const std::string checkPath = "/api/v1/update/check";

// Answers each pick with the next of its answers (none: the person cancelled).
class FakePicker : public FolderPicker {
public:
    std::optional<QString> pick(QWidget*, const QString& current) override {
        ++asked;
        openedAt.append(current);
        if (answers.empty()) return std::nullopt;
        const std::optional<QString> answer = answers.front();
        answers.pop_front();
        return answer;
    }

    std::deque<std::optional<QString>> answers;
    int asked = 0;
    QStringList openedAt;
};

// What the update server offers: version with these notes; an empty version offers nothing.
std::string offer(const QString& version, const QString& notes, const QString& server) {
    if (version.isEmpty()) return "{}";
    const QJsonObject json{{u"version"_s, version},
                           {u"url"_s, server + u"/r/p.zip"_s},
                           {u"size"_s, 1000},
                           {u"sha256"_s, QString(64, u'a')},
                           {u"signature"_s, QString(128, u'b')},
                           {u"notes"_s, notes}};
    return QJsonDocument(json).toJson().toStdString();
}

class SettingsTabTest : public BackupTest {
protected:
    SettingsTabTest() { drive.write(u"novel.md"_s, "Chapter one\n"); }

    // The two models and the tab, built when a test has set up the world it starts in.
    SettingsTab& makeTab(AutomaticBackup::Intervals intervals = {}) {
        settingsModel = std::make_unique<SettingsModel>(settings, workers, network,
                                                        QStringList{u"app"_s}, installer);
        backup = std::make_unique<BackupModel>(settings, workers, env, intervals);
        auto fake = std::make_unique<FakePicker>();
        picker = fake.get();
        tab = std::make_unique<SettingsTab>(*settingsModel, *backup, std::move(fake));
        tab->resize(580, 560);
        tab->show();
        return *tab;
    }

    QPushButton* button(const QString& name) { return findNamed<QPushButton>(tab.get(), name); }
    QLabel* label(const QString& name) { return findNamed<QLabel>(tab.get(), name); }
    QCheckBox* switchNamed(const QString& name) { return findNamed<QCheckBox>(tab.get(), name); }
    QWidget* notes() { return findNamed<QWidget>(tab.get(), u"notes"_s); }
    PathLabel* destination() { return findNamed<PathLabel>(tab.get(), u"destination"_s); }
    QStringList folderButtons() {
        QStringList shown;
        for (QPushButton* b :
             findNamed<QWidget>(tab.get(), u"cloudFolders"_s)->findChildren<QPushButton*>())
            if (b->isVisible()) shown << b->text() + u' ' + b->toolTip();
        return shown;
    }

    EnvironmentGuard version{"PV_VERSION", QByteArray("1.2.0")};
    // No request leaves the machine: a closed port unless a test's server points here.
    EnvironmentGuard server{"PV_SERVER", QByteArray("http://127.0.0.1:1")};
    QTemporaryDir runtime;
    EnvironmentGuard runtimeFolder{"XDG_RUNTIME_DIR", runtime.path().toUtf8()};
    QTemporaryDir config;
    const QString settingsFile = config.filePath(u"settings.ini"_s);
    Settings settings{settingsFile};
    Workers workers;
    QNetworkAccessManager network;
    const SettingsModel::Installer installer = [](const QString&, const UpdateInfo&) {
        return std::optional(u"not in a test"_s);
    };
    std::unique_ptr<SettingsModel> settingsModel;
    std::unique_ptr<BackupModel> backup;
    FakePicker* picker = nullptr;
    std::unique_ptr<SettingsTab> tab;
};

} // namespace

TEST_F(SettingsTabTest, FifteenItemsInOrderWithTheirTexts) {
    makeTab();
    struct Item {
        QString name; // the text, or the object name of a text set from a model
        QString text;
        int pixels;
        bool bold;
        bool secondary;
    };
    const Item labels[] = {
        {u"Settings"_s, u"Settings"_s, 18, true, false},
        {u"Everything that stays set. The buttons that do something live on their own tabs; what "
         u"they do it to is chosen here."_s,
         {},
         12,
         false,
         true},
        {u"Keeping this app up to date"_s, {}, 13, true, false},
        {u"version"_s, u"This is version 1.2.0."_s, 12, false, false},
        {u"updateStatus"_s, u"Not checked yet."_s, 12, false, true},
        {u"Checks once a day, in the background, and says nothing at all if it cannot reach the "
         u"server. Finding an update never installs it: you are asked first, every time."_s,
         {},
         11,
         false,
         true},
        {u"Backing up your writing"_s, {}, 13, true, false},
        {u"found"_s,
         u"No cloud folders found. Install Dropbox, OneDrive, Google Drive, iCloud or Box and "
         u"their folder appears here; any folder works meanwhile."_s,
         11, false, true},
    };
    QList<QLabel*> shown;
    for (const Item& item : labels) {
        QLabel* found = label(item.name);
        ASSERT_TRUE(found) << qPrintable(item.name);
        EXPECT_EQ(found->text(), item.text.isEmpty() ? item.name : item.text);
        EXPECT_EQ(found->font().pixelSize(), item.pixels) << qPrintable(item.name);
        EXPECT_EQ(found->font().bold(), item.bold) << qPrintable(item.name);
        EXPECT_EQ(found->palette().color(QPalette::WindowText) == Style::secondaryColour(*tab),
                  item.secondary)
            << qPrintable(item.name);
        shown << found;
    }
    // The introduction is shown in full, over as many lines as it needs.
    EXPECT_TRUE(shown[1]->wordWrap());
    EXPECT_GT(shown[1]->height(), QFontMetrics(shown[1]->font()).height());

    EXPECT_EQ(destination()->path(), u"No folder chosen"_s);
    EXPECT_EQ(destination()->font().pixelSize(), 12);
    EXPECT_FALSE(notes()->isVisible());
    EXPECT_TRUE(folderButtons().isEmpty());
    EXPECT_TRUE(switchNamed(u"Check for updates automatically"_s)->isChecked());
    EXPECT_TRUE(
        switchNamed(u"Copy new writing automatically, while this app is open"_s)->isChecked());

    // Top to bottom, inset by 18 and 14 apart: title, introduction, heading, version, the check
    // row, the switch, the explanation, the divider, the heading, the folder row, the found
    // line, the second switch.
    QList<QWidget*> column = {shown[0],
                              shown[1],
                              shown[2],
                              shown[3],
                              button(u"Check for updates now"_s),
                              switchNamed(u"Check for updates automatically"_s),
                              shown[5]};
    column << findNamed<QFrame>(tab.get(), u"divider"_s);
    column << shown[6] << button(u"Choose..."_s) << shown[7]
           << switchNamed(u"Copy new writing automatically, while this app is open"_s);
    EXPECT_EQ(shown[0]->geometry().topLeft(), QPoint(18, 18));
    for (qsizetype i = 1; i < column.size(); i++)
        EXPECT_GT(column[i]->geometry().top(), column[i - 1]->geometry().bottom()) << "item " << i;
    EXPECT_EQ(shown[1]->geometry().top() - shown[0]->geometry().bottom() - 1, 14);
    // The check row's status sits beside its button; the folder beside "Choose...".
    EXPECT_EQ(label(u"updateStatus"_s)->geometry().center().y(),
              button(u"Check for updates now"_s)->geometry().center().y());
    EXPECT_EQ(destination()->geometry().center().y(),
              button(u"Choose..."_s)->geometry().center().y());
    // The column sits at the top: the last switch is far above the bottom.
    EXPECT_LT(column.last()->geometry().bottom(), tab->height() - 100);
}

TEST_F(SettingsTabTest, CheckingIsBusyAndTheNotesBoxFollowsTheOffer) {
    CannedServer updates;
    makeTab();
    QPushButton* check = button(u"Check for updates now"_s);
    const auto checkAnswering = [&](const QString& version, const QString& notes) {
        updates.answer("GET", checkPath, {200, offer(version, notes, updates.url())});
        check->click();
        EXPECT_FALSE(check->isEnabled());
        EXPECT_EQ(label(u"updateStatus"_s)->text(), u"Asking the server..."_s);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !settingsModel->busy(); }, 10000));
        EXPECT_TRUE(check->isEnabled());
    };

    // An offer with notes shows them; without notes, and once nothing is offered, no box.
    checkAnswering(u"1.4.0"_s, u"Better.\nFaster."_s);
    EXPECT_EQ(label(u"updateStatus"_s)->text(), u"Version 1.4.0 is available."_s);
    ASSERT_TRUE(notes()->isVisible());
    auto* text = findNamed<QPlainTextEdit>(tab.get(), u"Release notes"_s);
    EXPECT_EQ(text->toPlainText(), u"Better.\nFaster."_s);
    EXPECT_EQ(text->font().pixelSize(), 11);
    EXPECT_EQ(text->height(), 64);
    EXPECT_TRUE(text->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(text->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // The light box: its border, and its background between the border and the text.
    const QColor border = Style::sRGB(0.85, 0.85, 0.85), background = Style::sRGB(0.98, 0.98, 0.98);
    EXPECT_EQ(colourAt(notes(), {0, notes()->height() / 2}).rgb(), border.rgb());
    EXPECT_EQ(colourAt(notes(), {notes()->width() / 2, 0}).rgb(), border.rgb());
    EXPECT_EQ(colourAt(notes(), {3, notes()->height() / 2}).rgb(), background.rgb());
    EXPECT_EQ(text->geometry().left(), 7);
    EXPECT_EQ(notes()->height(), 64 + 2 * 7);

    checkAnswering(u"1.4.1"_s, QString());
    EXPECT_FALSE(notes()->isVisible());
    checkAnswering(u"1.4.1"_s, u"Fixed."_s);
    EXPECT_TRUE(notes()->isVisible());
    EXPECT_EQ(text->toPlainText(), u"Fixed."_s);
    checkAnswering(QString(), QString());
    EXPECT_EQ(label(u"updateStatus"_s)->text(), u"You have the newest version."_s);
    EXPECT_FALSE(notes()->isVisible());

    // Skipping the offer takes the box away too.
    checkAnswering(u"1.4.1"_s, u"Fixed."_s);
    EXPECT_TRUE(notes()->isVisible());
    settingsModel->skip();
    EXPECT_FALSE(notes()->isVisible());
    EXPECT_EQ(updates.requestsFor(checkPath), 5u);
}

TEST_F(SettingsTabTest, AFailedCheckShowsItsSentenceAndEnablesTheButtonAgain) {
    makeTab(); // the update server is a closed port
    button(u"Check for updates now"_s)->click();
    EXPECT_FALSE(button(u"Check for updates now"_s)->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !settingsModel->busy(); }, 10000));
    EXPECT_TRUE(button(u"Check for updates now"_s)->isEnabled());
    EXPECT_NE(label(u"updateStatus"_s)->text(), u"Asking the server..."_s);
    EXPECT_EQ(label(u"updateStatus"_s)->text(), settingsModel->status());
    EXPECT_FALSE(notes()->isVisible());
}

TEST_F(SettingsTabTest, TheFoundLineAndOneButtonPerCloudFolder) {
    makeTab();
    struct Step {
        QStringList addFolders; // in the fake home
        QString line;
        QStringList buttons; // label and tooltip
    } steps[] = {
        {{},
         u"No cloud folders found. Install Dropbox, OneDrive, Google Drive, iCloud or Box and "
         u"their folder appears here; any folder works meanwhile."_s,
         {}},
        {{u"Box"_s, u"Dropbox"_s},
         u"Found on this computer  -  not installed: iCloud Drive, Google Drive, OneDrive"_s,
         {u"Dropbox %1/Dropbox"_s, u"Box %1/Box"_s}},
        // Two folders of one service count once; the missing list empties.
        {{u"Box Sync"_s, u"OneDrive"_s, u"Google Drive"_s,
          u"Library/Mobile Documents/com~apple~CloudDocs"_s},
         u"Found on this computer"_s,
         {u"iCloud Drive %1/Library/Mobile Documents/com~apple~CloudDocs"_s,
          u"Dropbox %1/Dropbox"_s, u"Google Drive %1/Google Drive"_s, u"OneDrive %1/OneDrive"_s,
          u"Box %1/Box"_s, u"Box %1/Box Sync"_s}},
    };
    for (const Step& step : steps) {
        for (const QString& folder : step.addFolders) computer.folder(folder);
        backup->rescan();
        EXPECT_EQ(label(u"found"_s)->text(), step.line);
        QStringList expected;
        for (const QString& b : step.buttons) expected << b.arg(computer.home());
        EXPECT_EQ(folderButtons(), expected);
        EXPECT_EQ(findNamed<QWidget>(tab.get(), u"cloudFolders"_s)->isVisible(),
                  !expected.isEmpty());
    }

    // A button chooses its folder: shown, stored, and it stays a button to press again.
    const QString dropbox = computer.home() + u"/Dropbox"_s;
    findNamed<QPushButton>(tab.get(), u"Dropbox"_s)->click();
    EXPECT_EQ(backup->destination(), dropbox);
    EXPECT_EQ(destination()->path(), dropbox);
    EXPECT_EQ(Settings(settingsFile).backupDestination(), dropbox);
    EXPECT_EQ(folderButtons().size(), 6);
}

TEST_F(SettingsTabTest, ChooseAsksThePickerAndBothTabsShowTheFolder) {
    makeTab();
    BackupTab backupTab(*backup);
    const QString chosen = dest.path();
    picker->answers = {chosen, std::nullopt};

    button(u"Choose..."_s)->click();
    EXPECT_EQ(picker->asked, 1);
    EXPECT_EQ(destination()->path(), chosen);
    EXPECT_EQ(findNamed<PathLabel>(&backupTab, u"destination"_s)->path(), chosen);
    EXPECT_EQ(Settings(settingsFile).backupDestination(), chosen);

    // Cancelled: nothing changes.
    button(u"Choose..."_s)->click();
    EXPECT_EQ(picker->asked, 2);
    EXPECT_EQ(picker->openedAt, (QStringList{QString(), chosen}));
    EXPECT_EQ(backup->destination(), chosen);
    EXPECT_EQ(destination()->path(), chosen);
    EXPECT_EQ(Settings(settingsFile).backupDestination(), chosen);

    // A folder too long for the row stays on one line, shortened in the middle.
    const QString deep =
        u"/home/writer/"_s + QString(u"a very long folder name/"_s).repeated(12) + u"the end"_s;
    backup->choose(deep);
    EXPECT_EQ(destination()->path(), deep);
    const QString shown = destination()->text();
    EXPECT_TRUE(shown.startsWith(u"/home/writer/"_s));
    EXPECT_TRUE(shown.endsWith(u"the end"_s));
    EXPECT_TRUE(shown.contains(u"…"_s));
    EXPECT_LE(QFontMetrics(destination()->font()).horizontalAdvance(shown), destination()->width());
    EXPECT_EQ(findNamed<PathLabel>(&backupTab, u"destination"_s)->path(), deep);
}

TEST_F(SettingsTabTest, TheSwitchesAreStoredAndFollowTheirModels) {
    makeTab();
    struct Switch {
        QString name;
        std::function<bool(const Settings&)> stored;
        std::function<bool()> inModel;
        std::function<void(bool)> setInModel;
        bool storedAfterModelSet; // the update model's own setter stores; the backup's does not
    } switches[] = {
        {u"Check for updates automatically"_s,
         [](const Settings& s) { return s.updateAutomatic(); },
         [&] { return settingsModel->automatic(); },
         [&](bool on) { settingsModel->setAutomatic(on); }, false},
        {u"Copy new writing automatically, while this app is open"_s,
         [](const Settings& s) { return s.backupAutomatic(); }, [&] { return backup->automatic(); },
         [&](bool on) { backup->setAutomatic(on); }, true},
    };
    for (const Switch& s : switches) {
        QCheckBox* box = switchNamed(s.name);
        ASSERT_TRUE(box);
        box->click();
        EXPECT_FALSE(s.inModel()) << qPrintable(s.name);
        EXPECT_FALSE(s.stored(Settings(settingsFile))) << qPrintable(s.name);
        QTest::keyClick(box, Qt::Key_Space);
        EXPECT_TRUE(s.inModel()) << qPrintable(s.name);
        EXPECT_TRUE(s.stored(Settings(settingsFile))) << qPrintable(s.name);
        // The model's value shows, and showing it is not taken for a person's switch.
        s.setInModel(false);
        EXPECT_FALSE(box->isChecked()) << qPrintable(s.name);
        EXPECT_EQ(s.stored(Settings(settingsFile)), s.storedAfterModelSet) << qPrintable(s.name);
    }
}

TEST_F(SettingsTabTest, TheBackupSwitchRearmsTheDriveWatch) {
    settings.setBackupDestination(dest.path());
    settings.setBackupAutomatic(false);
    MountedDrives mounted{drive.root()};
    makeTab({3600s, 300ms});
    // What the Backup tab does when it is shown.
    backup->rescan();
    backup->start();
    // Waits for the copy of novel.md to read text: long enough for a first run, or, for a
    // change that must not be copied, well past the settle time.
    ASSERT_TRUE(backup->drives().volume());
    const QString copy =
        Backup::backupFolder(*backup->drives().volume(), dest.path()) + u"/novel.md"_s;
    const auto copied = [&](const QByteArray& text, int milliseconds) {
        return QTest::qWaitFor([&] { return QFile::exists(copy) && readFile(copy) == text; },
                               milliseconds);
    };
    QCheckBox* on = switchNamed(u"Copy new writing automatically, while this app is open"_s);
    ASSERT_FALSE(on->isChecked());

    drive.write(u"novel.md"_s, "Off: not copied\n");
    EXPECT_FALSE(copied("Off: not copied\n", 1500));

    on->click();
    drive.write(u"novel.md"_s, "On: copied\n");
    EXPECT_TRUE(copied("On: copied\n", 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !backup->status().startsWith(u"Ready"_s); }, 5000));

    on->click();
    drive.write(u"novel.md"_s, "Off again\n");
    EXPECT_FALSE(copied("Off again\n", 1500));
}

// The real picker, set up as the desktop dialog needs it; offscreen Qt's own dialog opens,
// answered here as a person would.
TEST_F(SettingsTabTest, TheDialogPickerAsksForAFolderAndCancelGivesNone) {
    const std::unique_ptr<QFileDialog> dialog = DialogFolderPicker::dialog(nullptr);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    EXPECT_TRUE(dialog->testOption(QFileDialog::ShowDirsOnly));
    EXPECT_FALSE(dialog->testOption(QFileDialog::ReadOnly));
    EXPECT_FALSE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), u"Choose"_s);
    EXPECT_EQ(dialog->windowTitle(), u"Where should copies of your writing go?"_s);
    EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);

    const QString target = computer.folder(u"Writing/Copies"_s);
    // Answers the dialog once it is open, noting where it opened.
    QTimer answering;
    bool confirm = false;
    QString openedAt;
    answering.setInterval(20);
    QObject::connect(&answering, &QTimer::timeout, [&] {
        auto* open = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!open) return;
        answering.stop();
        openedAt = open->directory().absolutePath();
        if (!confirm) return open->reject();
        // Into the folder, then "Choose".
        open->setDirectory(target);
        static_cast<QDialog*>(open)->accept(); // as the dialog's own button does
    });
    const auto answer = [&](bool yes) {
        confirm = yes;
        answering.start();
    };
    DialogFolderPicker picker;
    answer(true);
    EXPECT_EQ(picker.pick(nullptr, QString()), target);
    // It opens at the folder chosen before; a folder that is gone leaves the dialog's own start.
    answer(false);
    EXPECT_EQ(picker.pick(nullptr, target), std::nullopt);
    EXPECT_EQ(openedAt, target);
    answer(false);
    EXPECT_EQ(picker.pick(nullptr, target + u"/gone"_s), std::nullopt);
    EXPECT_NE(openedAt, target + u"/gone"_s);
}
