// The window in German and in the pseudo-locale (every text 40 % longer, accented, bracketed):
// every tab, the update banner with its release notes and the installer's alerts at the window's
// size, judged from the widgets' geometry. No label is narrower or shorter than its text needs
// unless it is one of the labels that shorten their text on purpose, no button or tab cuts its
// text, and no two visible controls side by side overlap. English is held to the same, so the check
// itself stays honest.
#include "../shell/StandIns.h"
#include "EnvironmentGuard.h"
#include "ScreenTest.h"
#include "TestDrive.h"

#include "common/Translations.h"
#include "installer/MessageBoxAlerts.h"
#include "settings/UpdateNotes.h"
#include "shell/MainWindow.h"
#include "shell/Tabs.h"
#include "widgets/FittedLabel.h"
#include "widgets/PathLabel.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>

using namespace Qt::StringLiterals;

namespace {

// Records each alert and answers its destructive button, so a flash goes on past the
// confirmation to the alert that it fails.
class GoingOnAlerts : public Alerts {
public:
    int show(const Alert& alert) override {
        shown.append(alert);
        return alert.destructiveButton;
    }
    QList<Alert> shown;
};

struct SampleDrive : TestDrive {
    SampleDrive() { makeSample(); }
};

// The application world of the window tests with a sample drive plugged in, made after the
// translation is installed: its texts are set as the screens are built.
struct World {
    QTemporaryDir dir;
    GoingOnAlerts alerts;
    EnvironmentGuard noServer{"PV_SERVER", QByteArray()};
    SampleDrive drive;
    MountedDrives mounted{drive.root()};
    Application app{alerts, standIns(dir.filePath(u"settings.ini"_s))};
    MainWindow window{app};
};

// Where a widget is, for a failure's message.
QString where(const QWidget* w) {
    QString path;
    for (const QWidget* at = w; at && !at->isWindow(); at = at->parentWidget())
        path.prepend(QLatin1StringView(at->metaObject()->className()) + u'(' +
                     at->accessibleName() + u")/"_s);
    return path;
}

// The labels whose design shortens or fits their text to the room they are given.
bool shortensOnPurpose(const QLabel* label) {
    return dynamic_cast<const FittedLabel*>(label) || dynamic_cast<const PathLabel*>(label);
}

void expectTextFits(QWidget* top, const QString& language) {
    for (QLabel* label : top->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(top) || label->text().isEmpty() || shortensOnPurpose(label))
            continue;
        const QString text = label->text().left(60);
        if (label->wordWrap()) {
            EXPECT_LE(label->heightForWidth(label->width()), label->height())
                << qPrintable(language) << ": " << qPrintable(where(label))
                << " is cut: " << qPrintable(text);
        } else {
            EXPECT_LE(label->sizeHint().width(), label->width())
                << qPrintable(language) << ": " << qPrintable(where(label))
                << " is too narrow: " << qPrintable(text);
        }
    }
    for (QAbstractButton* button : top->findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(top) || button->text().isEmpty()) continue;
        EXPECT_LE(button->sizeHint().width(), button->width())
            << qPrintable(language) << ": " << qPrintable(where(button))
            << " cuts its text: " << qPrintable(button->text());
    }
    for (QGroupBox* box : top->findChildren<QGroupBox*>()) {
        if (!box->isVisibleTo(top)) continue;
        EXPECT_LE(box->minimumSizeHint().width(), box->width())
            << qPrintable(language) << ": " << qPrintable(box->title());
    }
}

// Visible siblings that take up room of their own (the focus ring is drawn over everything).
QList<QWidget*> laidOutChildren(QWidget* parent, QWidget* top) {
    QList<QWidget*> children;
    for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->isVisibleTo(top) && !child->isWindow() && !child->inherits("FocusRing") &&
            !child->geometry().isEmpty())
            children.append(child);
    return children;
}

void expectNoOverlap(QWidget* top, const QString& language) {
    QList<QWidget*> parents = top->findChildren<QWidget*>();
    parents.prepend(top);
    for (QWidget* parent : parents) {
        if (!parent->isVisibleTo(top) && parent != top) continue;
        const QList<QWidget*> children = laidOutChildren(parent, top);
        for (qsizetype i = 0; i < children.size(); i++)
            for (qsizetype j = i + 1; j < children.size(); j++)
                EXPECT_FALSE(children[i]->geometry().intersects(children[j]->geometry()))
                    << qPrintable(language) << ": " << qPrintable(where(children[i]))
                    << " overlaps " << qPrintable(where(children[j]));
    }
}

void expectLaidOutWell(QWidget* top, const QString& language) {
    expectTextFits(top, language);
    expectNoOverlap(top, language);
}

// The alert as the desktop shows it, looked at once it is open and then closed.
void expectAlertLaidOutWell(const Alert& alert, QWidget* window, const QString& language) {
    bool seen = false;
    QTimer look;
    look.setInterval(10);
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        look.stop();
        seen = true;
        expectLaidOutWell(box, language + u", alert "_s + alert.title);
        box->done(QDialog::Rejected);
    });
    look.start();
    MessageBoxAlerts(window).show(alert);
    EXPECT_TRUE(seen) << qPrintable(alert.title);
}

class TranslatedScreens : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { Translations::install({QString::fromLatin1(GetParam())}); }
    void TearDown() override { Translations::install({u"en"_s}); }
};

TEST_P(TranslatedScreens, EveryTabTheBannerItsNotesAndTheAlertsFit) {
    const QString language = QString::fromLatin1(GetParam());
    World world;
    QTabWidget& tabs = world.window.tabs();
    world.window.show();
    ASSERT_EQ(tabs.size(), QSize(580, 560));

    for (int i = 0; i < Tabs::count; i++) {
        tabs.setCurrentIndex(i);
        QCoreApplication::processEvents();
        expectLaidOutWell(&world.window, language + u", tab "_s + Tabs::label(i));
    }
    // A tab bar is as wide as its tabs need; wider than the window it would scroll.
    EXPECT_LE(tabs.tabBar()->sizeHint().width(), tabs.width())
        << qPrintable(language) << ": the tab labels do not fit";

    UpdateInfo offer;
    offer.version = u"1.4.0"_s;
    offer.mandatory = true;
    world.app.updates().setFound(offer);
    QCoreApplication::processEvents();
    expectLaidOutWell(&world.window, language + u", banner"_s);
    world.app.updates().setShowingNotes(true);
    QCoreApplication::processEvents();
    auto* notes = world.window.findChild<UpdateNotes*>();
    ASSERT_TRUE(notes && notes->isVisible());
    expectLaidOutWell(notes, language + u", release notes"_s);
    world.app.updates().setShowingNotes(false);

    world.app.flash().refresh();
    world.app.flash().flash();
    ASSERT_EQ(world.alerts.shown.size(), 2) << "the confirmation and the failure";
    for (const Alert& alert : world.alerts.shown)
        expectAlertLaidOutWell(alert, &world.window, language);
}

// A translation picks its own mnemonics: every tab and labelled field keeps one, and no letter is
// taken twice where the tabs and one page are seen together.
TEST_P(TranslatedScreens, EveryTabAndLabelledFieldKeepsAKeyOfItsOwn) {
    World world;
    QTabWidget& tabs = world.window.tabs();
    world.window.show();
    QStringList tabKeys;
    for (int i = 0; i < Tabs::count; i++) {
        tabKeys << QKeySequence::mnemonic(tabs.tabBar()->tabText(i)).toString();
        EXPECT_FALSE(tabKeys.last().isEmpty()) << qPrintable(Tabs::label(i));
    }
    EXPECT_EQ(QSet<QString>(tabKeys.begin(), tabKeys.end()).size(), Tabs::count)
        << qPrintable(tabKeys.join(u' '));
    for (int i = 0; i < Tabs::count; i++) {
        tabs.setCurrentIndex(i);
        QStringList keys = tabKeys;
        for (QLabel* label : tabs.widget(i)->findChildren<QLabel*>()) {
            if (!label->buddy() || !label->isVisible()) continue;
            const QString key = QKeySequence::mnemonic(label->text()).toString();
            EXPECT_FALSE(key.isEmpty()) << qPrintable(label->accessibleName());
            EXPECT_FALSE(keys.contains(key)) << qPrintable(key + u" twice on "_s + Tabs::label(i));
            keys << key;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, TranslatedScreens, ::testing::Values("en", "de", "en_XA"));

TEST(Translations, AreChosenFromTheSystemsLanguages) {
    EXPECT_EQ(Translations::load({u"de_DE"_s})->language(), u"de_DE"_s);
    EXPECT_EQ(Translations::load({u"fr"_s, u"de"_s})->language(), u"de_DE"_s);
    // English is the source: one who prefers it over German reads no German.
    EXPECT_EQ(Translations::load({u"en_GB"_s, u"de"_s}), nullptr);
    EXPECT_EQ(Translations::load({u"C"_s}), nullptr);
}

} // namespace
