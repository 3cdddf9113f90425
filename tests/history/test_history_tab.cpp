// The History tab as a person meets it: what it lists and shows, what each control calls, and
// the restore confirmation answered both ways, checked on the drive's files.
#include "history/HistoryModel.h"
#include "history/HistoryTab.h"
#include "widgets/DrivePicker.h"
#include "widgets/Style.h"

#include "HistoryFixture.h"
#include "ScreenTest.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDirIterator>
#include <QLabel>
#include <QListView>
#include <QMap>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// The tab on its own model, looking at the drives mounted before it is shown.
struct Screen {
    // Showing the tab is what makes the model scan; nothing here calls rescan. A drive mounted
    // after this point stays unseen until Refresh is pressed or the tab is shown again.
    Screen() {
        tab.resize(580, 560);
        tab.show();
    }
    QPushButton* button(const QString& text) { return findNamed<QPushButton>(&tab, text); }
    QListView* documents() { return findNamed<QListView>(&tab, u"Documents"_s); }
    QListView* versions() { return findNamed<QListView>(&tab, u"Versions"_s); }
    QPlainTextEdit* textView() { return findNamed<QPlainTextEdit>(&tab, u"Version text"_s); }
    QPlainTextEdit* comparison() { return findNamed<QPlainTextEdit>(&tab, u"Comparison"_s); }
    QLabel* status() { return findNamed<QLabel>(&tab, u"status"_s); }
    // True only when the comparison has taken the place of the text view. If both panes were
    // visible, this would say no.
    bool comparing() { return comparison()->isVisible() && !textView()->isVisible(); }

    // The tab is given a reference to the model, so the model has to be declared first: it is then
    // built before the tab and destroyed after it.
    HistoryModel model;
    HistoryTab tab{model};
};

// A sample drive with documents and their histories, mounted while it lives.
struct SampleDrive {
    // Members are built before this body runs, so the drive is mounted while still empty and
    // filled afterwards. The order does no harm as long as the Screen, which does the scanning, is
    // built after the whole SampleDrive.
    SampleDrive() { drive.makeSample({u"--seed"_s, u"3"_s}); }
    TestDrive drive;
    MountedDrives mounted{drive.root()};
};

// A list's rows as a person reads them, and its current row (-1: none).
int rowCount(const QListView* list) {
    return list->model()->rowCount();
}
// The text comes from the list's item model, so a row can be read without being scrolled into
// view.
QString rowText(const QListView* list, int row) {
    return list->model()->index(row, 0).data().toString();
}
int currentRow(const QListView* list) {
    return list->currentIndex().row();
}
// Goes through the list's own current index, so the tab reacts as it does to a person's choice and
// the model loads the version. Setting the selection on the model would skip that path.
void setCurrentRow(QListView* list, int row) {
    list->setCurrentIndex(list->model()->index(row, 0));
}

// Every file below root and its bytes.
QMap<QString, QByteArray> filesOf(const QString& root) {
    QMap<QString, QByteArray> files;
    // Hidden is needed to reach the histories: without it the iterator passes over .pvv, and
    // changes to a log or a version file would go unnoticed.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(file.fileName());
        // Keys are paths relative to the root, with the leading slash kept, such as
        // /.pvv/novel.md/history.log. Folders without files leave no trace in the map.
        files.insert(file.fileName().mid(root.size()), file.readAll());
    }
    return files;
}

// What the confirmation showed, and whether it was open at all.
struct Confirmation {
    // Stays false when no confirmation ever opened, so a test has to check it before it trusts the
    // other fields.
    bool shown = false;
    bool confirming = false;
    QString title, text, informative;
    QStringList buttons;
};

// Presses Put this version back and, once the confirmation is open, records it and answers it
// with answer (which is given the box).
Confirmation pressPutBack(Screen& screen, const std::function<void(QMessageBox&)>& answer) {
    Confirmation seen;
    // The click below does not return until the confirmation is closed, so the answer has to come
    // from inside the box's own event loop. A timer started beforehand still fires there.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // The first ticks may come before the box is on screen; they do nothing and the next one
        // looks again.
        if (!box || !box->isVisible()) return;
        // Stopped before the answer is given, because answering can run the event loop again, and
        // another tick would record and answer the box a second time.
        poll.stop();
        seen.shown = true;
        // Has to be read while the box is open: the tab says it is confirming only for that long.
        seen.confirming = screen.tab.confirming();
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.informative = box->informativeText();
        for (QAbstractButton* b : box->buttons()) seen.buttons << b->text();
        answer(*box);
    });
    poll.start();
    // A disabled button ignores click(). The function then returns at once with shown still false,
    // and the timer dies with it.
    screen.button(HistoryTab::putBackText())->click();
    return seen;
}

void clickButton(QMessageBox& box, const QString& text) {
    // The text must match exactly, a mnemonic's ampersand included. The first match is clicked and
    // ends the search.
    for (QAbstractButton* b : box.buttons())
        if (b->text() == text) return b->click();
    ADD_FAILURE() << "no button " << text.toStdString();
    // Without this the box would stay open after a failed search, the click that opened it would
    // never return, and the test would hang instead of failing.
    box.reject();
}

// The shown comparison, one entry per line with the colour it is drawn in.
QList<DiffLine> shownLines(QPlainTextEdit* view) {
    QList<DiffLine> lines;
    for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next()) {
        // The colour is read once per block, at its start, so a line drawn in two colours would be
        // reported in the colour of its first character.
        const QColor colour = QTextCursor(block).charFormat().foreground().color();
        lines.append({block.text(), LineColour{float(colour.redF()), float(colour.greenF()),
                                               float(colour.blueF()), float(colour.alphaF())}});
    }
    return lines;
}

// Lets the event loop run a good many turns, enough for any fill left over to show.
void turnEventLoop() {
    for (int i = 0; i < 100; i++) QCoreApplication::processEvents();
}

// Compares texts exactly, but colours only after both have gone through colourOf. A QColor keeps
// fewer digits than a float, so 0.35 read back from the view need not equal the 0.35 in the model,
// while the two converted colours do match.
bool sameColours(const QList<DiffLine>& shown, const QList<DiffLine>& model) {
    // Checked first, so that the loop never indexes past the end of the shorter list.
    if (shown.size() != model.size()) return false;
    for (qsizetype i = 0; i < shown.size(); i++)
        if (shown[i].text != model[i].text ||
            HistoryTab::colourOf(shown[i].colour) != HistoryTab::colourOf(model[i].colour))
            return false;
    return true;
}

} // namespace

TEST(HistoryTab, VersionRowsReadTheTimeTheKindAndTheTag) {
    struct Case {
        char kind;
        const char* tag;
        QString label;
    };
    const QString when = u"2024-03-05 10:00:00"_s;
    // Parts are joined by three spaces, and an empty tag adds neither text nor trailing spaces.
    // Only a small t and a small x have labels of their own; anything else, a capital T included,
    // reads as auto.
    const Case cases[] = {
        {'t', "reverted to version 3", when + u"   saved point   reverted to version 3"_s},
        {'t', "", when + u"   saved point"_s},
        {'x', "", when + u"   changed elsewhere"_s},
        {'x', "changed on another computer",
         when + u"   changed elsewhere   changed on another computer"_s},
        {'a', "", when + u"   auto"_s},
        {'T', "", when + u"   auto"_s},
        {'?', "", when + u"   auto"_s},
    };
    for (const Case& c : cases) {
        DocVersion version;
        // The kind byte is taken as Latin-1, the way the history reads it from the log.
        version.kind = QChar::fromLatin1(c.kind);
        version.when = when;
        version.tag = QString::fromUtf8(c.tag);
        EXPECT_EQ(HistoryTab::versionLabel(version), c.label) << c.kind << " " << c.tag;
    }
}

TEST(HistoryTab, WithoutADriveEverythingIsEmptyAndNothingCanBePutBack) {
    // Mounts an empty list of drives, so the scan made by showing the tab finds nothing.
    MountedDrives none{};
    Screen screen;
    auto* picker = findNamed<DrivePicker>(&screen.tab, u"Drive"_s);
    ASSERT_TRUE(picker);
    // The message is itself an entry of the picker, so the count is 1 and not 0 when there are no
    // drives.
    EXPECT_EQ(picker->count(), 1);
    EXPECT_EQ(picker->currentText(), u"No drives found"_s);
    EXPECT_EQ(rowCount(screen.documents()), 0);
    EXPECT_EQ(rowCount(screen.versions()), 0);
    EXPECT_TRUE(screen.textView()->isVisible());
    EXPECT_TRUE(screen.textView()->toPlainText().isEmpty());
    EXPECT_TRUE(screen.comparison()->toPlainText().isEmpty());
    // Putting back needs a selected version. View and Compare with now only set the mode, so they
    // stay enabled with nothing selected.
    EXPECT_FALSE(screen.button(u"Put this version back"_s)->isEnabled());
    EXPECT_TRUE(screen.button(u"View"_s)->isEnabled());
    EXPECT_TRUE(screen.button(u"Compare with now"_s)->isEnabled());
    EXPECT_TRUE(screen.button(u"Refresh"_s)->isEnabled());
    EXPECT_EQ(screen.status()->text(), HistoryModel::noHistoryText());
    // A screen reader reads the status itself, not a name standing in for it.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(screen.status())->text(QAccessible::Name),
              HistoryModel::noHistoryText());
    EXPECT_TRUE(findNamed<QLabel>(&screen.tab, u"History"_s));

    // The captions name their lists.
    for (const QString& name : {u"Documents"_s, u"Versions"_s}) {
        QLabel* caption = nullptr;
        for (QLabel* label : screen.tab.findChildren<QLabel*>())
            if (QString(label->text()).remove(u'&') == name) caption = label; // as drawn
        ASSERT_TRUE(caption) << name.toStdString();
        // A label's buddy is the widget that gets the focus when the label's shortcut key is
        // pressed, so each caption has to point at its own list.
        EXPECT_EQ(caption->buddy(), findNamed<QListView>(&screen.tab, name));
        EXPECT_EQ(caption->font().pixelSize(), 11);
    }
}

TEST(HistoryTab, ShowingItListsTheDriveAndChoosingLoads) {
    SampleDrive sample;
    TestDrive other; // freshly flashed, never set up, one document with a history
    other.makeFolder(u"fonts"_s);
    other.write(u"Welcome to Penvale.md"_s, "Welcome\n");
    writeHistory(other, u"letter.md"_s, {{1, 'a', "Dear Ines\n", ""}, {2, 't', "Dear Ines,\n", ""}},
                 "Dear Ines,\n");
    MountedDrives both{sample.drive.root(), other.root()};
    Screen screen;
    const HistoryModel& model = screen.model;
    // Both drives are mounted and the sample is listed first, so it is the one the scan chooses.
    ASSERT_EQ(model.drives().root(), sample.drive.root());
    // A second document is needed for the Down key further on to have somewhere to go.
    ASSERT_GE(model.documents().size(), 2);

    QListView* documents = screen.documents();
    QListView* versions = screen.versions();
    ASSERT_EQ(rowCount(documents), model.documents().size());
    for (int i = 0; i < rowCount(documents); i++)
        EXPECT_EQ(rowText(documents, i), model.documents()[i]);
    EXPECT_EQ(currentRow(documents), 0);
    ASSERT_EQ(rowCount(versions), model.versions().size());
    for (int i = 0; i < rowCount(versions); i++)
        EXPECT_EQ(rowText(versions, i), HistoryTab::versionLabel(model.versions()[i]));
    // Row 0 is the newest version, since the list shows the model's order unchanged.
    EXPECT_EQ(currentRow(versions), 0);
    EXPECT_EQ(screen.textView()->toPlainText(), model.text());
    // Guards the comparison above, which would also hold if both texts were empty.
    EXPECT_FALSE(model.text().isEmpty());
    EXPECT_EQ(screen.status()->text(), model.status());
    EXPECT_TRUE(screen.button(HistoryTab::putBackText())->isEnabled());

    // Another document, chosen with the keyboard: its versions, the newest shown.
    documents->setFocus();
    QTest::keyClick(documents, Qt::Key_Down);
    EXPECT_EQ(model.document(), model.documents()[1]);
    EXPECT_EQ(rowCount(versions), model.versions().size());
    EXPECT_EQ(rowText(versions, 0), HistoryTab::versionLabel(model.versions()[0]));
    // Version ids start anew in each document's log, so the selection has to be set again and
    // cannot be carried over from the document before.
    EXPECT_EQ(model.selected(), model.versions().first().id);
    EXPECT_EQ(screen.textView()->toPlainText(), model.text());

    // The other drive, chosen in the picker: its documents.
    auto* picker = findNamed<DrivePicker>(&screen.tab, u"Drive"_s);
    ASSERT_EQ(picker->count(), 2);
    // This drive was never provisioned, and the picker adds that to its name.
    EXPECT_TRUE(picker->itemText(1).endsWith(u"  (not set up yet)"_s));
    picker->setFocus();
    QTest::keyClick(picker, Qt::Key_Down);
    EXPECT_EQ(model.drives().root(), other.root());
    EXPECT_EQ(model.documents(), QStringList{u"letter.md"_s});
    EXPECT_EQ(rowCount(documents), 1);
    EXPECT_EQ(rowCount(versions), 2);
    // The text with the comma belongs to version 2, so the newest version of the other drive has
    // been loaded.
    EXPECT_EQ(screen.textView()->toPlainText(), u"Dear Ines,\n"_s);

    // Refresh and showing the tab again both rescan: back on the first drive.
    screen.button(u"Refresh"_s)->click();
    // The other drive is still mounted, yet a rescan does not keep it chosen: it goes back to the
    // first in the list.
    EXPECT_EQ(model.drives().root(), sample.drive.root());
    // Set directly, without a rescan, so that showing the tab again has something to undo.
    screen.model.drives().setRoot(other.root());
    screen.tab.hide();
    screen.tab.show();
    EXPECT_EQ(model.drives().root(), sample.drive.root());
}

TEST(HistoryTab, SettingItFromTheModelCallsNothingBack) {
    SampleDrive sample;
    Screen screen;
    HistoryModel& model = screen.model;
    ASSERT_GE(model.documents().size(), 2);
    ASSERT_GE(model.versions().size(), 2);
    // Content placed in the model, as the screenshot mode does: the lists follow and nothing is
    // loaded over it.
    const QList<DocVersion> versions = model.versions();
    // From here on the model names the second document while still holding the versions of the
    // first. A handler that answered the moving row by loading would replace them, and the checks
    // below would fail.
    model.setDocument(model.documents()[1]);
    model.setSelected(versions.last().id);
    model.setText(u"placed"_s);
    EXPECT_EQ(currentRow(screen.documents()), 1);
    EXPECT_EQ(currentRow(screen.versions()), versions.size() - 1);
    EXPECT_EQ(model.versions(), versions);
    // The list rows moved after setDocument and setSelected, but the text placed last stands, so
    // no load came after it.
    EXPECT_EQ(model.text(), u"placed"_s);
    EXPECT_EQ(screen.textView()->toPlainText(), u"placed"_s);

    // With no version selected the list has no current row, and there is nothing the button could
    // put back.
    model.setSelected(std::nullopt);
    EXPECT_EQ(currentRow(screen.versions()), -1);
    EXPECT_FALSE(screen.button(HistoryTab::putBackText())->isEnabled());
}

TEST(HistoryTab, ChoosingAnotherVersionKeepsTheMode) {
    SampleDrive sample;
    Screen screen;
    const HistoryModel& model = screen.model;
    QListView* versions = screen.versions();
    // Rows 0 and 1 and the last one are visited in turn; with fewer than three versions two of
    // those would be the same.
    ASSERT_GE(rowCount(versions), 3);
    EXPECT_FALSE(screen.comparing());

    screen.button(u"Compare with now"_s)->click();
    EXPECT_TRUE(model.showingDiff());
    EXPECT_TRUE(screen.comparing());
    EXPECT_EQ(screen.status()->text(),
              u"This version is identical to the document on the drive now."_s);

    // Compared at once, each line in its colour.
    setCurrentRow(versions, rowCount(versions) - 1);
    // The list row was the only thing changed; the model took the new selection and compared it
    // without another press of the button.
    EXPECT_EQ(model.selected(), model.versions().last().id);
    EXPECT_TRUE(model.showingDiff());
    EXPECT_TRUE(screen.comparing());
    // Two empty lists would count as equal below, so the comparison must have lines first.
    ASSERT_FALSE(model.diffLines().isEmpty());
    EXPECT_TRUE(sameColours(shownLines(screen.comparison()), model.diffLines()));
    EXPECT_TRUE(screen.status()->text().endsWith(u" differ from the document on the drive now."_s))
        << qPrintable(screen.status()->text());

    // Plain after View, and still plain for the next version chosen.
    screen.button(u"View"_s)->click();
    EXPECT_FALSE(screen.comparing());
    EXPECT_EQ(screen.textView()->toPlainText(), model.text());
    setCurrentRow(versions, 1);
    EXPECT_EQ(model.selected(), model.versions()[1].id);
    EXPECT_FALSE(model.showingDiff());
    EXPECT_FALSE(screen.comparing());
    // Checked against the version file itself, so a text left over from the version before cannot
    // pass just because model and view agree.
    EXPECT_EQ(screen.textView()->toPlainText(),
              QString::fromUtf8(sample.drive.read(u".pvv/"_s + *model.document() + u'/' +
                                                  model.versions()[1].file)));
}

TEST(HistoryTab, TheTextCanBeCopiedAndTheComparisonCannot) {
    SampleDrive sample;
    Screen screen;
    QPlainTextEdit* text = screen.textView();
    ASSERT_FALSE(screen.model.text().isEmpty());
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_TRUE(text->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    EXPECT_TRUE(text->textInteractionFlags().testFlag(Qt::TextSelectableByKeyboard));
    text->setFocus();
    QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
    // Text selected in a Qt document can hold paragraph separators where the source had newlines,
    // so they are turned back before comparing.
    EXPECT_EQ(QApplication::clipboard()->text().replace(QChar::ParagraphSeparator, u'\n'),
              screen.model.text());

    // The oldest version is compared, since the newest is the same as the live document.
    setCurrentRow(screen.versions(), rowCount(screen.versions()) - 1);
    screen.button(u"Compare with now"_s)->click();
    QPlainTextEdit* comparison = screen.comparison();
    ASSERT_TRUE(screen.comparing());
    // Without text interaction neither mouse nor keyboard can select, so Ctrl+A below leaves no
    // selection to copy.
    EXPECT_EQ(comparison->textInteractionFlags(), Qt::NoTextInteraction);
    comparison->setFocus();
    QTest::keyClick(comparison, Qt::Key_A, Qt::ControlModifier);
    EXPECT_FALSE(comparison->textCursor().hasSelection());
    // The keys still scroll it.
    comparison->setFixedHeight(40);
    // The view was made 40 pixels high to force a scroll range; without one, Page Down could not
    // move anything and the next check would prove nothing.
    ASSERT_GT(comparison->verticalScrollBar()->maximum(), 0);
    QTest::keyClick(comparison, Qt::Key_PageDown);
    EXPECT_GT(comparison->verticalScrollBar()->value(), 0);
}

TEST(HistoryTab, TheComparisonKeepsEachLinesColour) {
    MountedDrives none{};
    Screen screen;
    HistoryModel& model = screen.model;
    const LineColour grey = DiffColours::unchanged, red = DiffColours::removed,
                     green = DiffColours::added;
    // Runs of one colour, single lines, an empty line, and carriage returns that a text view
    // would take for line breaks of their own.
    const QList<DiffLine> lines = {{u"  a"_s, grey},    {u"  b"_s, grey}, {u"- c\rc"_s, red},
                                   {u"+ C\r"_s, green}, {u"  "_s, grey},  {u"- d"_s, red},
                                   {u"  e"_s, grey}};
    // Mode and lines are placed in the model by hand, with no drive or history behind them.
    model.setShowingDiff(true);
    model.setDiffLines(lines);
    ASSERT_TRUE(screen.comparing());
    QList<DiffLine> shown = shownLines(screen.comparison());
    // A carriage return is shown as a space: "- c\rc" becomes "- c c" and stays one line. Were it
    // a line break, the view would have more lines than the model, and the colours after it would
    // shift.
    QList<DiffLine> expected = lines;
    expected[2].text = u"- c c"_s;
    expected[3].text = u"+ C "_s;
    EXPECT_TRUE(sameColours(shown, expected));
}

TEST(HistoryTab, ALargeTextShowsAtOnceAndComesInWhole) {
    MountedDrives none{};
    Screen screen;
    HistoryModel& model = screen.model;
    QString large, other;
    // Makes over two and a half million characters in 40000 lines, far more than is put into the
    // view in one go.
    for (int i = 0; i < 40000; i++) {
        large += u"Line %1 of a long chapter, as long as a line of prose might be.\n"_s.arg(i);
        other += u"Another line %1.\n"_s.arg(i);
    }
    QPlainTextEdit* view = screen.textView();
    model.setText(large);
    // The top is there with the refresh, the rest follows while the window answers.
    EXPECT_TRUE(large.startsWith(view->toPlainText().left(1000)));
    EXPECT_FALSE(view->toPlainText().isEmpty());
    // No events have run since setText, so only the first part is in the view. A fill done in one
    // go would fail here.
    EXPECT_LT(view->toPlainText().size(), large.size());
    const auto holds = [&](const QString& text) {
        // A text document counts one character more than its text, for the end of its last block,
        // so an empty one has 1. Asking for the count also spares each poll a copy of the whole
        // text.
        return view->document()->characterCount() == text.size() + 1;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return holds(large); }));
    EXPECT_EQ(view->toPlainText(), large);
    // The later parts are added below without dragging the view down with them.
    EXPECT_EQ(view->verticalScrollBar()->value(), 0);

    // A new text halfway through replaces the old one entirely.
    model.setText(other);
    // Three texts follow each other with no events between them, so fills already begun have to be
    // dropped. One left running would add lines of the long text to the other.
    model.setText(large);
    model.setText(other);
    EXPECT_TRUE(QTest::qWaitFor([&] { return holds(other); }));
    turnEventLoop(); // nothing of the old fills still to come
    EXPECT_EQ(view->toPlainText(), other);

    // The same for a comparison, each line in its colour.
    QList<DiffLine> lines, fewer;
    for (int i = 0; i < 10000; i++)
        lines.append({u"  line %1 of a long comparison, long enough to wrap now and then"_s.arg(i),
                      i % 7 == 0 ? DiffColours::added : DiffColours::unchanged});
    // The second list is the start of the first, so leftovers would show not as wrong lines at the
    // top but as more than 3000 of them.
    fewer = lines.mid(0, 3000);
    model.setShowingDiff(true);
    model.setText({});
    model.setDiffLines(lines);
    model.setDiffLines(fewer);
    // A fill of the longer list could also pass through 3000 lines on its way, so the event loop
    // is turned further and the lines are compared after that.
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen.comparison()->blockCount() == 3000; }));
    turnEventLoop();
    EXPECT_TRUE(sameColours(shownLines(screen.comparison()), fewer));
    // The text view was emptied as well, though it is hidden: no part of the old text may arrive
    // late.
    EXPECT_TRUE(view->toPlainText().isEmpty());
}

TEST(HistoryTab, AHistoryOfThreeHundredThousandVersionsIsListedWhole) {
    // As many versions as a log can hold under the 4 MiB the history reads: bare lines (an id
    // and seven empty fields), then the newest as the deck writes it.
    constexpr int count = 300000;
    TestDrive drive;
    drive.makeFolder(u"fonts"_s);
    drive.write(u"Welcome to Penvale.md"_s, "Welcome\n");
    QByteArray log = "PVV1\tlong.md\n";
    // Each line is the id, seven tabs and a newline, so a six-digit id takes 14 bytes. All of them
    // together come to about 4.09 million bytes, just under the limit of 4,194,304.
    for (int id = 1; id < count; id++) log += QByteArray::number(id) + "\t\t\t\t\t\t\t\n";
    log += QByteArray::number(count) + "\t0\tmain\tt\t0000000000000000\t7\tlast.md\t"
                                       "2024-03-05 10:00:00\tlast one\n";
    ASSERT_LE(log.size(), 4 * 1024 * 1024);
    drive.write(u".pvv/long.md/history.log"_s, log);
    drive.write(u".pvv/long.md/last.md"_s, "newest\n");
    drive.write(u"long.md"_s, "newest\n");
    MountedDrives mounted{drive.root()};
    Screen screen;
    const HistoryModel& model = screen.model;
    QListView* versions = screen.versions();
    ASSERT_EQ(rowCount(versions), count);
    EXPECT_EQ(rowText(versions, 0), u"2024-03-05 10:00:00   saved point   last one"_s);
    // The bare lines have no time, kind or tag: the label is an empty time, three spaces and auto,
    // the word for any unknown kind.
    EXPECT_EQ(rowText(versions, count - 1), u"   auto"_s);
    EXPECT_EQ(currentRow(versions), 0);
    EXPECT_EQ(screen.textView()->toPlainText(), u"newest\n"_s);
    EXPECT_EQ(screen.status()->text(), u"300000 versions."_s);

    // The oldest, at the far end of the list by keyboard: chosen, and its missing file shows
    // nothing.
    versions->setFocus();
    QTest::keyClick(versions, Qt::Key_End);
    EXPECT_EQ(currentRow(versions), count - 1);
    // The list runs from newest to oldest, so its last row is id 1.
    EXPECT_EQ(model.selected(), 1);
    EXPECT_TRUE(screen.textView()->toPlainText().isEmpty());
    QScrollBar* scroll = versions->verticalScrollBar();
    EXPECT_EQ(scroll->value(), scroll->maximum());
    // A refresh for other fields leaves the list where the person scrolled it with the wheel.
    scroll->setValue(scroll->maximum() / 2);
    screen.button(u"Compare with now"_s)->click();
    EXPECT_TRUE(screen.comparing());
    // The button changed the pane and the status. Had the refresh filled the list again or
    // scrolled to the current row, the position would have jumped back to an end.
    EXPECT_EQ(scroll->value(), scroll->maximum() / 2);
    QTest::keyClick(versions, Qt::Key_Home);
    // Home goes to row 0, the newest version, whose id equals the count. The tab is still
    // comparing, so the status below is a fresh verdict on it.
    EXPECT_EQ(model.selected(), count);
    EXPECT_EQ(screen.status()->text(),
              u"This version is identical to the document on the drive now."_s);
}

TEST(HistoryTab, ThePaneIsLightAndFramed) {
    MountedDrives none{};
    Screen screen;
    QWidget* frame = screen.textView()->parentWidget();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->height(), 190);
    // The point at x = 0, halfway down, lies on the frame's border, and the one in the middle on
    // its background. No drive is mounted, so no text can cover the middle.
    EXPECT_EQ(colourAt(frame, {0, frame->height() / 2}).rgb(), Style::sRGB(0.85, 0.85, 0.85).rgb());
    EXPECT_EQ(colourAt(frame, {frame->width() / 2, frame->height() / 2}).rgb(),
              Style::sRGB(0.98, 0.98, 0.98).rgb());
    EXPECT_EQ(screen.textView()->font().pixelSize(), 11);
    EXPECT_EQ(screen.documents()->width(), 200);
    EXPECT_EQ(screen.documents()->height(), 120);
    EXPECT_EQ(screen.versions()->height(), 120);
    // The documents list has a set width of 200, and the versions list must get more than that in
    // the 580 pixels of the tab.
    EXPECT_GT(screen.versions()->width(), 200);
}

TEST(HistoryTab, ARestoreConfirmedPutsTheVersionBack) {
    SampleDrive sample;
    Screen screen;
    const HistoryModel& model = screen.model;
    const qsizetype before = model.versions().size();
    // Copied now, because the restore loads the list again and the last entry is needed afterwards
    // for its id and file.
    const DocVersion oldest = model.versions().last();
    const QString doc = *model.document();
    const QByteArray restored = sample.drive.read(u".pvv/"_s + doc + u'/' + oldest.file);
    ASSERT_FALSE(restored.isEmpty());
    // If the live document already equalled the oldest version, the check after the restore would
    // pass without anything having been written.
    ASSERT_NE(sample.drive.read(doc), restored);
    setCurrentRow(screen.versions(), int(before - 1));

    const Confirmation seen = pressPutBack(
        screen, [](QMessageBox& box) { clickButton(box, u"Put this version back"_s); });
    // Stops here if no confirmation opened, since all the fields recorded from it would then be
    // empty.
    ASSERT_TRUE(seen.shown);
    EXPECT_TRUE(seen.confirming);
    // Closing the box has to clear the flag, whichever way it was answered.
    EXPECT_FALSE(screen.tab.confirming());
    // The title is in the body too, for window managers that draw no dialog title.
    EXPECT_EQ(seen.title, u"Restore a version"_s);
    EXPECT_EQ(seen.text, u"Restore a version"_s);
    EXPECT_EQ(seen.informative,
              u"What is on the drive now is kept as a version, so this can be undone."_s);
    EXPECT_EQ(seen.buttons.size(), 2);
    EXPECT_TRUE(seen.buttons.contains(u"Put this version back"_s));
    EXPECT_TRUE(seen.buttons.contains(u"Cancel"_s));

    // Bytes are compared with bytes read from the version file before the restore, so any
    // conversion of the text on the way would show.
    EXPECT_EQ(sample.drive.read(doc), restored);
    EXPECT_EQ(model.versions().size(), before + 1);
    EXPECT_EQ(rowCount(screen.versions()), before + 1);
    // The list grew at the top, and the selection moved from the last row to the new version in
    // row 0.
    EXPECT_EQ(currentRow(screen.versions()), 0);
    // Only the end is checked, because the row starts with the time of the restore. The number is
    // the id of the version put back, not that of the new entry.
    EXPECT_TRUE(
        rowText(screen.versions(), 0)
            .endsWith(u"   saved point   reverted to version "_s + QString::number(oldest.id)));
    EXPECT_EQ(screen.textView()->toPlainText(), QString::fromUtf8(restored));
    EXPECT_EQ(screen.status()->text(), u"Restored. Eject the drive before unplugging it."_s);
}

TEST(HistoryTab, ARestoreCancelledChangesNothing) {
    struct Way {
        const char* what;
        std::function<void(QMessageBox&)> answer;
    };
    const Way ways[] = {
        {"Cancel clicked", [](QMessageBox& box) { clickButton(box, u"Cancel"_s); }},
        {"Escape pressed", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }},
    };
    // Each way gets its own drive and screen, so a change made by the first cannot hide or cause
    // one in the second.
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        SampleDrive sample;
        Screen screen;
        setCurrentRow(screen.versions(), rowCount(screen.versions()) - 1);
        const QList<DocVersion> versions = screen.model.versions();
        const QString status = screen.status()->text();
        // Holds the bytes of every file, the log and version files included, so a stray new file
        // or a single added log line shows as a difference.
        const QMap<QString, QByteArray> files = filesOf(sample.drive.root());

        const Confirmation seen = pressPutBack(screen, way.answer);
        ASSERT_TRUE(seen.shown);
        EXPECT_FALSE(screen.tab.confirming());
        EXPECT_EQ(filesOf(sample.drive.root()), files);
        EXPECT_EQ(screen.model.versions(), versions);
        // Cancelling says nothing: the status from before the press stays as it was.
        EXPECT_EQ(screen.status()->text(), status);
    }
}
