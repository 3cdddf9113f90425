// The texts of the window as drawn: text from a server, a drive or a file shown as written and
// never laid out as markup, an "&" in a button, long names and lists that fit, and colours that
// read on a dark window.
#include "WindowFixture.h"

#include "../history/HistoryFixture.h"
#include "TestDrive.h"

#include "installer/InstallTab.h"
#include "settings/UpdateBanner.h"
#include "stats/Heatmap.h"
#include "widgets/DrivePicker.h"
#include "widgets/FittedPicker.h"
#include "widgets/Style.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QTextDocument>

using namespace Qt::StringLiterals;

namespace {

using WindowTexts = WindowTest;

const QString markup = u"<b>x</b><img src=a.png width=3000>"_s;
// A file or folder name cannot hold "/".
const QString markupName = u"<b>x<img src=a.png width=3000>"_s;

// What a label or tooltip shows of text: markup is laid out, anything else shown as written.
QString shown(const QString& text, Qt::TextFormat format = Qt::AutoText) {
    const bool rich =
        format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
    if (!rich) return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

// Every label, tooltip and list row of the windows on screen that carries one of the texts must
// show it as written; returns how many did.
int checkShownAsWritten(const QStringList& texts) {
    int places = 0;
    const auto check = [&](const QString& text, const QString& drawn, const QString& where) {
        for (const QString& t : texts) {
            if (!text.contains(t) && !shown(text, Qt::RichText).contains(t)) continue;
            EXPECT_TRUE(drawn.contains(t)) << qPrintable(where) << ": " << qPrintable(drawn);
            places++;
        }
    };
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) continue;
        for (QWidget* w : top->findChildren<QWidget*>()) {
            const QString where = QLatin1StringView(w->metaObject()->className()) + u' ' +
                                  w->objectName() + u' ' + w->accessibleName();
            if (auto* label = qobject_cast<QLabel*>(w))
                check(label->text(), shown(label->text(), label->textFormat()), where);
            check(w->toolTip(), shown(w->toolTip()), where + u" tooltip"_s);
            if (auto* list = qobject_cast<QListView*>(w); list && list->model())
                for (int i = 0; i < list->model()->rowCount(); i++) {
                    const QModelIndex row = list->model()->index(i, 0);
                    const QString text = row.data().toString();
                    check(text, text, where);
                    const QString tip = row.data(Qt::ToolTipRole).toString();
                    check(tip, shown(tip), where + u" row tooltip"_s);
                }
        }
    }
    return places;
}

} // namespace

TEST_F(WindowTexts, TextFromOutsideIsShownAsWrittenAndTheWindowKeepsItsSize) {
    // A drive, its folder name and a document's name and tag as someone else wrote them.
    TestDrive drive;
    const QString root = drive.root() + u'/' + markupName;
    TestDrive hostile; // moved under the hostile name
    const QString doc = markupName + u".md"_s;
    hostile.write(u"stats.db"_s, {}); // what makes a folder a drive
    writeHistory(hostile, doc, {{1, 't', "one\n", markup.toUtf8()}}, "one\n");
    ASSERT_TRUE(QDir().rename(hostile.root(), root));
    MountedDrives mounted{root};

    window.show();
    offer(unreachableOffer(markup, true));
    app.updates().setStatus(markup);
    for (int i = 0; i < Tabs::count; i++) {
        window.tabs().setCurrentIndex(i);
        QCoreApplication::processEvents();
    }
    // What servers and runs said, as each tab shows it.
    app.account().setAccountStatus(markup);
    app.stats().setStatus(markup);
    app.flash().setStatus(markup);
    app.backup().setWarning(markup);
    app.backup().choose(dir.filePath(markupName));
    window.tabs().setCurrentIndex(Tabs::history); // it reads the drive afresh
    app.history().setDocuments({doc, u"two\nlines.md"_s});
    app.history().setStatus(markup);
    app.updates().setShowingNotes(true);
    ASSERT_TRUE(eventually([&] { return QApplication::activeModalWidget(); }));

    const int places = checkShownAsWritten({markup, markupName});
    EXPECT_GE(places, 15);
    // The versions list shows the tag; the documents list one row per document.
    auto* documents = named<QListView>(u"Documents"_s);
    ASSERT_EQ(documents->model()->rowCount(), 2);
    EXPECT_EQ(documents->model()->index(1, 0).data().toString(), u"two\\nlines.md"_s);

    EXPECT_LE(window.width(), 620);
    EXPECT_LE(window.height(), 720);
    app.updates().setShowingNotes(false);
}

TEST_F(WindowTexts, AnAmpersandInAButtonIsDrawnAsWritten) {
    window.show();
    app.backup().setServices({{u"Sync & Share"_s, dir.path()}});
    window.tabs().setCurrentIndex(Tabs::settings);
    QStringList drawn;
    for (QAbstractButton* b : tab(Tabs::settings)->findChildren<QAbstractButton*>())
        if (b->isVisible()) drawn << drawnText(b->text());
    EXPECT_TRUE(drawn.contains(u"Sync & Share"_s)) << qPrintable(drawn.join(u" | "_s));
}

TEST_F(WindowTexts, AManyFailureWarningKeepsItsFirstSentenceAndFits) {
    window.show();
    window.tabs().setCurrentIndex(Tabs::backup);
    BackupResult result;
    for (int i = 1; i <= 27; i++)
        result.failed << u"chapter-%1-with-a-rather-long-name.md (No space left on device)"_s.arg(
            i);
    app.backup().showResult(result);
    QCoreApplication::processEvents();
    auto* warning = named<QLabel>(u"warning"_s, Tabs::backup);
    ASSERT_TRUE(warning);
    EXPECT_TRUE(warning->text().startsWith(u"27 copies could not be verified: chapter-1"_s));
    EXPECT_TRUE(warning->text().endsWith(u"… and 24 more."_s)) << qPrintable(warning->text());
    // Nothing of it is cut: the label is as tall as its text and inside the tab.
    EXPECT_GE(warning->height(), warning->heightForWidth(warning->width()));
    EXPECT_LE(warning->geometry().bottom(), tab(Tabs::backup)->height() - Style::margin);
}

TEST_F(WindowTexts, TheWarningRedReadsOnADarkWindowAndIsAsGivenOnALightOne) {
    window.show();
    BackupResult result;
    result.failed << u"a.md (x)"_s;
    app.backup().showResult(result);
    const auto warnings = [&] {
        return QList<QLabel*>{named<QLabel>(InstallTab::warningText(), Tabs::install),
                              named<QLabel>(u"warning"_s, Tabs::backup)};
    };
    for (QLabel* label : warnings())
        EXPECT_EQ(label->palette().color(QPalette::WindowText), Style::warningColour());
    for (const QColor& behind : {QColor(0x2b, 0x2b, 0x2b), QColor(0x45, 0x45, 0x45)}) {
        const DarkPalette dark(QColor(0xa0, 0xa0, 0xa0), behind);
        for (QLabel* label : warnings()) {
            const QColor text = label->palette().color(QPalette::WindowText);
            EXPECT_GE(Style::contrast(text, behind), 4.5) << qPrintable(label->objectName());
            EXPECT_NEAR(text.hslHueF(), Style::warningColour().hslHueF(), 0.01) << "still its red";
        }
    }
}

TEST_F(WindowTexts, AVersionTooLongToShowSaysWhy) {
    TestDrive drive;
    drive.write(u"stats.db"_s, {}); // what makes a folder a drive
    writeHistory(drive, u"novel.md"_s,
                 {{1, 't', QByteArray(4 * 1024 * 1024 + 1, 'a'), {}}, {2, 't', "short\n", {}}},
                 "short\n");
    MountedDrives mounted{drive.root()};
    window.show();
    window.tabs().setCurrentIndex(Tabs::history);
    auto* versions = named<QListView>(u"Versions"_s);
    ASSERT_EQ(versions->model()->rowCount(), 2);
    versions->setCurrentIndex(versions->model()->index(1, 0)); // the oldest, the long one
    auto* pane = named<QPlainTextEdit>(u"Version text"_s);
    EXPECT_TRUE(pane->toPlainText().isEmpty());
    EXPECT_TRUE(pane->placeholderText().contains(u"4 MiB"_s))
        << qPrintable(pane->placeholderText());
    EXPECT_EQ(named<QLabel>(u"status"_s, Tabs::history)->text(), pane->placeholderText());
    versions->setCurrentIndex(versions->model()->index(0, 0));
    EXPECT_EQ(pane->toPlainText(), u"short\n"_s);
    EXPECT_TRUE(pane->placeholderText().isEmpty());
}

TEST_F(WindowTexts, ALongDiskNameGivesWayToItsSizeAndId) {
    disk->model = u"Generous Storage Company Ultra Speed Flash Drive Model 2000 Pro Max"_s;
    window.show();
    auto* picker = named<FittedPicker>(u"Target USB drive"_s);
    ASSERT_TRUE(picker);
    ASSERT_TRUE(eventually([&] { return !app.flash().drives().isEmpty(); }))
        << "the scan after the first paint";
    EXPECT_EQ(window.size(), QSize(580, 560));
    const QString face = picker->shownText();
    EXPECT_TRUE(face.startsWith(u"Generous Storage"_s)) << qPrintable(face);
    EXPECT_TRUE(face.endsWith(u"…  (8.0 GB)   [sdz]"_s)) << qPrintable(face);
    EXPECT_LE(picker->fontMetrics().horizontalAdvance(face), picker->width());
    // Refresh and the drive's other controls stay in the tab.
    EXPECT_LE(named(u"Refresh"_s, Tabs::install)->geometry().right(), tab(Tabs::install)->width());
}

TEST_F(WindowTexts, ALongDriveNameGivesWayToItsStateOnEveryDriveTab) {
    TestDrive drive;
    const QString name = u"Generous Storage Company Ultra Speed Flash Drive Model 2000 Pro Max"_s;
    drive.write(name + u"/stats.db"_s, QByteArray(64, 'x')); // statistics but no key yet
    MountedDrives mounted{drive.path(name)};
    window.show();
    for (const int index : {Tabs::history, Tabs::backup, Tabs::statistics}) {
        window.tabs().setCurrentIndex(index);
        auto* picker = named<DrivePicker>(u"Drive"_s, index);
        ASSERT_TRUE(picker);
        ASSERT_TRUE(eventually([&] { return picker->currentText().startsWith(name); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(window.size(), QSize(580, 560));
        const QString face = picker->shownText();
        EXPECT_TRUE(face.startsWith(u"Generous"_s)) << qPrintable(face);
        // The drive's state stays (the Statistics tab sets a drive up as it loads it).
        const QString state = picker->currentText().mid(name.size());
        EXPECT_TRUE(index == Tabs::statistics || state == u"  (not set up yet)"_s) << index;
        EXPECT_TRUE(face.endsWith(u"…"_s + state)) << qPrintable(face);
        EXPECT_LE(picker->fontMetrics().horizontalAdvance(face), picker->width());
        // Refresh stays in the tab.
        EXPECT_LE(named(u"Refresh"_s, index)->geometry().right(), tab(index)->width()) << index;
    }
}

TEST_F(WindowTexts, TheBannerWrapsItsButtonsRatherThanWidenTheWindow) {
    window.show();
    for (const bool mandatory : {false, true}) {
        offer(unreachableOffer(u"1.4.0-beta.20261219"_s, mandatory));
        ASSERT_TRUE(eventually([&] { return named(UpdateBanner::notNowText())->isVisible(); }));
        QCoreApplication::processEvents();
        EXPECT_LE(window.width(), 620) << mandatory;
        EXPECT_EQ(window.tabs().size(), Tabs::frame);
        // Every button of the banner is whole inside the window.
        for (QWidget* b : {named(UpdateBanner::updateNowText()), named(UpdateBanner::notNowText())})
            EXPECT_TRUE(window.rect().contains(QRect(b->mapTo(&window, QPoint()), b->size())));
    }
}

TEST_F(WindowTexts, TheHeatmapsEmptyDaysReadOnADarkWindow) {
    TestDrive drive;
    drive.makeSample({u"--seed"_s, u"2"_s});
    MountedDrives mounted{drive.root()};
    window.show();
    window.tabs().setCurrentIndex(Tabs::statistics);
    auto* heatmap = tab(Tabs::statistics)->findChild<Heatmap*>();
    ASSERT_TRUE(heatmap && heatmap->isVisible());
    heatmap->setDays({{5000, 0, 120}, {5001, 300, 600}}); // the drive's days, one of them empty
    const auto emptyDay = [&] {
        QCoreApplication::processEvents();
        const QImage image = window.grab().toImage();
        const QPointF centre = heatmap->cellOf(5000)->center();
        return image.pixelColor(heatmap->mapTo(&window, centre.toPoint()));
    };
    EXPECT_EQ(emptyDay().rgb(), Heatmap::shade(0, 1).rgb()); // as given on a light window
    for (const QColor& behind : {QColor(0x2b, 0x2b, 0x2b), QColor(0x70, 0x70, 0x70)}) {
        const DarkPalette dark(QColor(0xa0, 0xa0, 0xa0), behind);
        EXPECT_GE(Style::contrast(emptyDay(), behind), 4.5) << qPrintable(behind.name());
    }
}
