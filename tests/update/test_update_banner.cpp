// The update banner and its notes sheet on the offscreen platform, driven by a settings model
// that asks a loopback update server: the texts, the buttons' effects on the model, Return with
// the sheet open and closed, the banner coming and going with the offer, and the icon's colour.
#include "CannedServer.h"
#include "EnvironmentGuard.h"
#include "ScreenTest.h"

#include "common/Settings.h"
#include "common/Workers.h"
#include "settings/SettingsModel.h"
#include "settings/UpdateBanner.h"
#include "settings/UpdateNotes.h"
#include "widgets/Style.h"

#include <QBoxLayout>
#include <QCoroTask>
#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const std::string checkPath = "/api/v1/update/check";

class UpdateBannerScreen : public ::testing::Test {
protected:
    UpdateBannerScreen() {
        QDir(root.path()).mkpath(u"tmp"_s);
        auto* column = new QVBoxLayout(&window);
        column->setSizeConstraint(QLayout::SetFixedSize);
        column->setContentsMargins(0, 0, 0, 0);
        banner = new UpdateBanner(model);
        column->addWidget(banner);
        tabs = new QWidget(&window);
        tabs->setFixedSize(580, 560);
        column->addWidget(tabs);
        window.show();
    }

    // The server offers 1.4.0 from now on, and "Check for updates now" has asked it.
    void offer(const QString& notes = u"Faster."_s, bool mandatory = false) {
        const QJsonObject json{{u"version"_s, u"1.4.0"_s},
                               {u"url"_s, server.url() + u"/r/p.zip"_s},
                               {u"size"_s, 1000},
                               {u"sha256"_s, QString(64, u'a')},
                               {u"signature"_s, QString(128, u'b')},
                               {u"notes"_s, notes},
                               {u"mandatory"_s, mandatory}};
        server.answer("GET", checkPath, {200, QJsonDocument(json).toJson().toStdString()});
        check();
    }
    void check() {
        QCoro::waitFor(model.checkNow());
        QCoreApplication::processEvents(); // the window's layout follows the banner
    }

    QPushButton* button(const QString& name) { return findNamed<QPushButton>(banner, name); }
    UpdateNotes* sheet() {
        for (UpdateNotes* notes : window.findChildren<UpdateNotes*>())
            if (notes->isVisible()) return notes;
        return nullptr;
    }
    // The banner as drawn on a screen of this pixel ratio.
    QImage drawn(qreal ratio) {
        QImage image(banner->size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        banner->render(&image);
        return image;
    }

    QTemporaryDir root;
    EnvironmentGuard tmpDir{"TMPDIR", QFile::encodeName(root.filePath(u"tmp"_s))};
    EnvironmentGuard version{"PV_VERSION", QByteArray("1.0.0")};
    EnvironmentGuard channel{"PV_UPDATE_CHANNEL", std::nullopt};
    // Any key will do: the download never gets as far as checking a signature here.
    EnvironmentGuard publicKey{"PV_UPDATE_PUBKEY", QByteArray(64, '1')};
    CannedServer server;
    Settings settings{root.filePath(u"settings.ini"_s)};
    Workers workers;
    QNetworkAccessManager network;
    SettingsModel model{
        settings, workers, network, {u"app"_s}, [](const QString&, const UpdateInfo&) {
            return std::optional(u"not installed in a test"_s);
        }};
    QWidget window;
    UpdateBanner* banner;
    QWidget* tabs;
};

} // namespace

TEST_F(UpdateBannerScreen, TextsButtonsAndLayoutForAnOrdinaryAndAMandatoryUpdate) {
    for (const bool mandatory : {false, true}) {
        SCOPED_TRACE(mandatory ? "mandatory" : "ordinary");
        offer(u"Faster."_s, mandatory);
        ASSERT_TRUE(banner->isVisible());
        auto* available = findNamed<QLabel>(banner, u"available"_s);
        EXPECT_EQ(available->text(), u"Version 1.4.0 is available."_s);
        EXPECT_EQ(available->font().weight(), QFont::DemiBold);
        EXPECT_EQ(available->font().pixelSize(), 12);
        auto* warning = findNamed<QLabel>(banner, u"mandatory"_s);
        EXPECT_EQ(warning->isVisible(), mandatory);
        EXPECT_EQ(warning->text(), u"This one fixes something that matters. It can be put off, "
                                   u"but please don't."_s);

        EXPECT_TRUE(button(u"What's new"_s)->isVisible());
        EXPECT_TRUE(button(u"Not now"_s)->isVisible());
        EXPECT_EQ(button(u"Skip this version"_s)->isVisible(), !mandatory);

        // 14 points in from either side, the buttons at the trailing end.
        EXPECT_EQ(findNamed<QWidget>(banner, u"icon"_s)->geometry().left(), 14);
        EXPECT_EQ(button(u"Not now"_s)->geometry().right(), banner->width() - 15);
        EXPECT_GE(available->geometry().top(), 9);
    }
}

TEST_F(UpdateBannerScreen, ItsTextsStayDarkOnItsLightBackgroundInADarkPalette) {
    const DarkPalette dark(QColor(0x90, 0x90, 0x90));
    offer(u"Faster."_s, true);
    const QColor behind = UpdateBanner::background();
    for (const QString& name : {u"available"_s, u"mandatory"_s}) {
        const QColor text = findNamed<QLabel>(banner, name)->palette().color(QPalette::WindowText);
        // Drawn over the banner's background, the text is far darker than it.
        const double alpha = text.alphaF();
        const double drawn = alpha * text.lightnessF() + (1 - alpha) * behind.lightnessF();
        EXPECT_LT(drawn, behind.lightnessF() - 0.35) << qPrintable(name);
    }
}

TEST_F(UpdateBannerScreen, BusyDisablesOnlyUpdateNow) {
    offer();
    model.setBusy(true);
    EXPECT_FALSE(button(u"Update now"_s)->isEnabled());
    for (const QString& name : {u"What's new"_s, u"Skip this version"_s, u"Not now"_s})
        EXPECT_TRUE(button(name)->isEnabled()) << name.toStdString();
    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_EQ(model.status(), u"Version 1.4.0 is available."_s);
    model.setBusy(false);
    EXPECT_TRUE(button(u"Update now"_s)->isEnabled());
}

// A copy the package manager installed: the offer is shown and left to the system's updates;
// nothing is downloaded, whatever is pressed.
TEST_F(UpdateBannerScreen, ACopyOfThePackageManagerLeavesTheUpdateToTheSystem) {
    model.setUpdatedBySystem(true);
    offer();
    EXPECT_EQ(findNamed<QLabel>(banner, u"available"_s)->text(),
              u"Version 1.4.0 is available. Your system's software updates will bring it."_s);
    EXPECT_FALSE(button(u"Update now"_s)->isVisible());
    for (const QString& name : {u"What's new"_s, u"Not now"_s})
        EXPECT_TRUE(button(name)->isVisible()) << name.toStdString();
    model.updateNow();
    QCoreApplication::processEvents();
    EXPECT_FALSE(model.busy());
    EXPECT_EQ(server.requestsFor("/r/p.zip"), 0u);
}

TEST_F(UpdateBannerScreen, ComesAndGoesWithTheOfferAndTheWindowFollows) {
    const int bare = window.height();
    EXPECT_EQ(bare, 560);
    EXPECT_FALSE(banner->isVisible());

    offer();
    ASSERT_TRUE(banner->isVisible());
    EXPECT_GT(banner->sizeHint().height(), 18);
    EXPECT_EQ(window.height(), bare + banner->sizeHint().height() + window.layout()->spacing());
    EXPECT_EQ(banner->height(), banner->sizeHint().height());

    // Not now puts the banner away but keeps the offer; the next check that finds one shows it.
    button(u"Not now"_s)->click();
    EXPECT_TRUE(model.bannerDismissed());
    EXPECT_TRUE(model.found());
    QCoreApplication::processEvents();
    EXPECT_FALSE(banner->isVisible());
    EXPECT_EQ(window.height(), bare);
    check();
    EXPECT_TRUE(banner->isVisible());

    // A check that finds nothing removes the offer and the banner.
    server.answer("GET", checkPath, {200, "{}"});
    check();
    EXPECT_FALSE(banner->isVisible());
    EXPECT_EQ(window.height(), bare);

    offer();
    button(u"Skip this version"_s)->click();
    EXPECT_FALSE(model.found());
    EXPECT_EQ(settings.updateSkippedVersion(), u"1.4.0"_s);
    QCoreApplication::processEvents();
    EXPECT_FALSE(banner->isVisible());
    EXPECT_EQ(window.height(), bare);
}

TEST_F(UpdateBannerScreen, ItsLayoutSettlesWhileItIsShown) {
    // Each pass of the banner's layout must leave nothing for a next one: a banner that asks for
    // another pass at every pass keeps the event loop busy for as long as it is shown.
    struct LayoutPasses : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::LayoutRequest) count++;
            return false;
        }
    } passes;
    offer();
    ASSERT_TRUE(banner->isVisible());
    for (int i = 0; i < 5; i++) QCoreApplication::processEvents();
    banner->installEventFilter(&passes);
    for (int i = 0; i < 20; i++) QCoreApplication::processEvents();
    EXPECT_EQ(passes.count, 0);
}

TEST_F(UpdateBannerScreen, ABannerMadeWithoutAParentWaitsForItsPlace) {
    offer();
    UpdateBanner loose(model);
    EXPECT_FALSE(loose.isVisible()); // not a window of its own
    QWidget place;
    auto* column = new QVBoxLayout(&place);
    column->addWidget(&loose);
    place.show();
    EXPECT_TRUE(loose.isVisible());
    column->removeWidget(&loose);
    loose.setParent(nullptr);
}

TEST_F(UpdateBannerScreen, WhatsNewOpensTheNotesAndEveryWayOfClosingThemTellsTheModel) {
    struct Case {
        QString notes, shown;
    } cases[] = {{u"Faster.\nSafer backups."_s, u"Faster.\nSafer backups."_s},
                 {QString(), u"No notes were published for this version."_s}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        offer(c.notes);
        button(u"What's new"_s)->click();
        EXPECT_TRUE(model.showingNotes());
        UpdateNotes* notes = sheet();
        ASSERT_TRUE(notes);
        EXPECT_EQ(notes->windowModality(), Qt::WindowModal);
        EXPECT_EQ(notes->parentWidget()->window(), &window);
        EXPECT_EQ(findNamed<QLabel>(notes, u"title"_s)->text(), u"What's new in 1.4.0"_s);
        auto* text = findNamed<QPlainTextEdit>(notes, u"notes"_s);
        EXPECT_EQ(text->toPlainText(), c.shown);
        EXPECT_TRUE(text->isReadOnly());
        EXPECT_TRUE(text->textInteractionFlags() & Qt::TextSelectableByMouse);
        EXPECT_EQ(text->size(), QSize(420, 200));
        EXPECT_TRUE(findNamed<QPushButton>(notes, u"Close"_s)->isDefault());

        findNamed<QPushButton>(notes, u"Close"_s)->click();
        EXPECT_FALSE(model.showingNotes());
        EXPECT_FALSE(sheet());
    }

    // Escape, and the model itself, close it too; the model opens it.
    model.setShowingNotes(true);
    ASSERT_TRUE(sheet());
    QTest::keyClick(sheet(), Qt::Key_Escape);
    EXPECT_FALSE(model.showingNotes());
    EXPECT_FALSE(sheet());
    model.setShowingNotes(true);
    ASSERT_TRUE(sheet());
    model.setShowingNotes(false);
    EXPECT_FALSE(sheet());
    // With the offer gone there is nothing to show.
    model.setShowingNotes(true);
    model.setFound(std::nullopt);
    EXPECT_FALSE(sheet());
    EXPECT_FALSE(model.showingNotes());
}

TEST_F(UpdateBannerScreen, LongNotesScrollInsideTheirBox) {
    QStringList lines;
    for (int i = 1; i <= 60; ++i) lines << u"Change number %1."_s.arg(i);
    offer(lines.join(u'\n'));
    button(u"What's new"_s)->click();
    ASSERT_TRUE(sheet());
    auto* text = findNamed<QPlainTextEdit>(sheet(), u"notes"_s);
    EXPECT_EQ(text->size(), QSize(420, 200));
    EXPECT_GT(text->verticalScrollBar()->maximum(), 0);
    EXPECT_TRUE(text->verticalScrollBar()->isVisible());
}

TEST_F(UpdateBannerScreen, ReturnClosesTheOpenSheetAndUpdateNowStartsTheDownload) {
    offer();
    button(u"What's new"_s)->click();
    ASSERT_TRUE(sheet());
    QTest::keyClick(findNamed<QPlainTextEdit>(sheet(), u"notes"_s), Qt::Key_Return);
    EXPECT_FALSE(sheet());
    EXPECT_FALSE(model.showingNotes());
    EXPECT_FALSE(model.busy());

    // The download fails here, and the offer and the banner stay for another try.
    button(u"Update now"_s)->click();
    EXPECT_TRUE(model.busy());
    EXPECT_EQ(model.status(), u"Downloading version 1.4.0... 0%"_s);
    EXPECT_FALSE(button(u"Update now"_s)->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.busy(); }, 20000));
    EXPECT_EQ(model.status(), u"The download did not finish, and what had arrived was deleted."_s);
    EXPECT_EQ(server.requestsFor("/r/p.zip"), 1u);
    EXPECT_TRUE(banner->isVisible());
    EXPECT_TRUE(button(u"Update now"_s)->isEnabled());
}

TEST_F(UpdateBannerScreen, BackgroundSeparatorAndIconColours) {
    offer();
    EXPECT_EQ(colourAt(banner, {3, 3}).rgb(), UpdateBanner::background().rgb());
    EXPECT_NE(colourAt(banner, {3, banner->height() - 1}).rgb(), UpdateBanner::background().rgb());

    // The circle in the icon's colour, the arrow cut out of it, at the screen's own resolution.
    const QPoint icon = findNamed<QWidget>(banner, u"icon"_s)->geometry().topLeft();
    const QRect box(icon, QSize(20, 20));
    qsizetype filled[3] = {};
    for (const int ratio : {1, 2}) {
        SCOPED_TRACE(ratio);
        const QImage image = drawn(ratio);
        ASSERT_EQ(image.width(), banner->width() * ratio);
        const auto at = [&](QPointF p) {
            return image.pixelColor((QPointF(icon) + p).toPoint() * ratio).rgb();
        };
        EXPECT_EQ(at({3, 6}), UpdateBanner::iconColour().rgb());
        EXPECT_EQ(at({10, 2}), UpdateBanner::iconColour().rgb());
        EXPECT_EQ(at({10, 8}), UpdateBanner::background().rgb()); // the arrow's shaft
        for (int y = box.top() * ratio; y < (box.bottom() + 1) * ratio; ++y)
            for (int x = box.left() * ratio; x < (box.right() + 1) * ratio; ++x)
                filled[ratio] += image.pixelColor(x, y).rgb() == UpdateBanner::iconColour().rgb();
    }
    // Scaled up from one pixel per point it would have at most four times as many pixels of the
    // exact colour; drawn at two, its edges take relatively fewer.
    EXPECT_GT(filled[2], 4 * filled[1]);
}
