// The pieces the screens share: the drive picker follows its choice without echoing it back and
// hands a person's pick to the choice once; the path label keeps the whole path at hand; dimmed
// texts follow the desktop's palette.
#include "ScreenTest.h"
#include "TestDrive.h"
#include "models/DriveChoice.h"
#include "widgets/DrivePicker.h"
#include "widgets/PathLabel.h"
#include "widgets/Style.h"

#include <QLabel>

#include <QSignalSpy>

using namespace Qt::StringLiterals;

namespace {

QStringList entries(const QComboBox& picker) {
    QStringList texts;
    for (int i = 0; i < picker.count(); i++) texts << picker.itemText(i);
    return texts;
}

DriveChoice& twoDrives(DriveChoice& choice) {
    choice.setVolumes({{u"/media/a"_s, u"Deck"_s, true}, {u"/media/b"_s, u"Spare"_s, false}});
    choice.setRoot(u"/media/a"_s);
    return choice;
}

} // namespace

TEST(DrivePicker, ListsTheDrivesOrSaysThereAreNone) {
    DriveChoice choice;
    DrivePicker picker(choice);
    EXPECT_EQ(entries(picker), QStringList{DrivePicker::noDrivesText()});
    EXPECT_EQ(DrivePicker::noDrivesText(), u"No drives found"_s);
    EXPECT_FALSE(picker.isEnabled());

    twoDrives(choice);
    EXPECT_EQ(entries(picker), (QStringList{u"Deck"_s, u"Spare  (not set up yet)"_s}));
    EXPECT_EQ(picker.currentIndex(), 0);
    EXPECT_TRUE(picker.isEnabled());
    choice.setRoot(u"/media/b"_s);
    EXPECT_EQ(picker.currentIndex(), 1);
}

TEST(DrivePicker, FollowingTheModelNeverEchoesBack) {
    DriveChoice choice;
    DrivePicker picker(choice);
    QSignalSpy picked(&picker, &DrivePicker::chosen);
    int announced = 0;
    QObject::connect(&choice, &ObservableModel::changed, [&] { ++announced; });
    twoDrives(choice);
    const int byTheModel = announced;
    choice.setRoot(u"/media/b"_s);
    EXPECT_EQ(announced, byTheModel + 1); // the picker added no change of its own
    EXPECT_EQ(picked.count(), 0);
}

TEST(DrivePicker, APersonsPickReachesTheChoiceOnce) {
    DriveChoice choice;
    twoDrives(choice);
    DrivePicker picker(choice);
    QSignalSpy picked(&picker, &DrivePicker::chosen);
    Q_EMIT picker.activated(1); // what the combo box says when a person picks an entry
    EXPECT_EQ(choice.root(), u"/media/b"_s);
    EXPECT_EQ(picked.count(), 1);
    Q_EMIT picker.activated(1); // the same drive again changes nothing
    EXPECT_EQ(picked.count(), 1);
}

TEST(PathLabel, ShortensInTheMiddleAndKeepsTheWholePath) {
    const QString path = u"/home/ann/Dropbox/Writing/Penvale/a folder with a long name/Deck"_s;
    PathLabel label;
    label.setPath(path);
    label.show(); // a hidden widget hears of its size only when it is shown
    label.resize(label.fontMetrics().horizontalAdvance(path) * 2, 30);
    EXPECT_EQ(label.text(), path);
    label.resize(120, 30);
    EXPECT_NE(label.text(), path);
    EXPECT_TRUE(label.text().contains(u'…'));
    EXPECT_TRUE(label.text().endsWith(u"Deck"_s)); // the name at the end stays
    EXPECT_EQ(label.toolTip(), path);
    EXPECT_EQ(label.accessibleDescription(), path);
    EXPECT_TRUE(label.textInteractionFlags() & Qt::TextSelectableByMouse);
}

TEST(Style, SecondaryTextFollowsANewPaletteAndAGivenColourStays) {
    QWidget window;
    auto* dimmed = new QLabel(u"dimmed"_s, &window);
    auto* fixed = new QLabel(u"fixed"_s, &window);
    Style::makeSecondary(dimmed);
    Style::makeSecondary(fixed);
    const QColor red = Style::warningColour();
    Style::setTextColour(fixed, red); // a dimmed text that turned into a warning
    EXPECT_EQ(dimmed->palette().color(QPalette::WindowText),
              window.palette().color(QPalette::PlaceholderText));

    const DarkPalette dark(QColor(0x9a, 0x9a, 0xa0));
    EXPECT_EQ(dimmed->palette().color(QPalette::WindowText), QColor(0x9a, 0x9a, 0xa0));
    EXPECT_EQ(dimmed->palette().color(QPalette::Window), QColor(0x2b, 0x2b, 0x2b)); // inherited
    EXPECT_EQ(fixed->palette().color(QPalette::WindowText), red);
}
