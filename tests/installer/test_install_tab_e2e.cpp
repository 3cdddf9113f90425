// The Install tab end to end, as root: the drives come from a property-list disk tool
// (PV_DISKUTIL) that lists two loop devices, the writer starts through PV_ELEVATE acting out a
// granted password dialog, and the real pv-writer writes a sample image. A person picks the
// second drive, confirms, and watches the bar fill through the write and the check.
#include "EnvironmentGuard.h"
#include "FakeStick.h"
#include "FlashFixture.h"
#include "LoopDevice.h"
#include "ScreenTest.h"

#include "installer/InstallTab.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString toolFixtures = QStringLiteral(PV_FIXTURES "/diskutil");

void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray descriptionOf(const std::string& disk, const char* name, unsigned long long size) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
           "<key>DeviceIdentifier</key><string>" +
           QByteArray::fromStdString(disk) +
           "</string>\n<key>Internal</key><false/>\n<key>MediaName</key><string>" + name +
           "</string>\n<key>Size</key><integer>" + QByteArray::number(size) +
           "</integer>\n</dict>\n</plist>\n";
}

// The fake disk tool in a folder of its own, listing two disks ("loop3") as a spare and a target
// stick; and an elevation helper that grants every request.
struct FakeComputer {
    FakeComputer(const std::string& spare, const std::string& target,
                 unsigned long long targetSize = 64ull << 20) {
        const QString tool = folder.filePath(u"fake-diskutil"_s);
        QFile::copy(toolFixtures + u"/fake-diskutil"_s, tool);
        write(folder.filePath(u"list.plist"_s),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
              "<key>WholeDisks</key><array><string>" +
                  QByteArray::fromStdString(spare) + "</string><string>" +
                  QByteArray::fromStdString(target) + "</string></array>\n</dict>\n</plist>\n");
        write(folder.filePath(QString::fromStdString("info-" + spare + ".plist")),
              descriptionOf(spare, "Spare Stick", 32ull << 20));
        write(folder.filePath(QString::fromStdString("info-" + target + ".plist")),
              descriptionOf(target, "Target Stick", targetSize));
        const QString grant = folder.filePath(u"grant"_s);
        write(grant, "#!/bin/sh\nexec \"$@\"\n");
        for (const QString& script : {tool, grant})
            QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        diskutil.set(tool.toUtf8());
        elevate.set(grant.toUtf8());
    }

    QTemporaryDir folder;
    EnvironmentGuard diskutil{"PV_DISKUTIL", std::nullopt};
    EnvironmentGuard elevate{"PV_ELEVATE", std::nullopt};
    EnvironmentGuard resources{"PV_RESOURCES", QByteArrayLiteral(PV_RESOURCES)};
};

TEST(InstallTabEndToEnd, WritesTheImageOntoThePickedDrive) {
    SKIP_WITHOUT_LOOP_DEVICES();
    LoopDevice spare({32ull << 20, false, false});
    LoopDevice target;
    ASSERT_TRUE(spare.ok() && target.ok());
    FakeComputer computer(spare.name(), target.name());

    Workers workers;
    RecordingAlerts alerts; // answers the confirmation with "Erase & Flash"
    FlashModel model(alerts, workers, FlashModel::System::real());
    InstallTab tab(model);
    tab.show(); // the tab's drives are scanned once it has appeared

    auto* picker = findNamed<QComboBox>(&tab, u"Target USB drive"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker->count() == 2; })) << picker->count();
    EXPECT_EQ(picker->itemText(0),
              QString::fromStdString("Spare Stick  (0.0 GB)   [" + spare.name() + "]"));
    QTest::keyClick(picker, Qt::Key_Down);
    ASSERT_EQ(model.selection(), QString::fromStdString(target.name()));

    QStringList statuses;
    QObject::connect(&model, &ObservableModel::changed, [&] {
        if (statuses.isEmpty() || statuses.last() != model.status()) statuses << model.status();
    });
    auto* bar = findNamed<QProgressBar>(&tab, u"Progress"_s);
    auto* install = findNamed<QPushButton>(&tab, u"Install"_s);
    install->click();
    EXPECT_FALSE(install->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.busy(); }, 120000));

    ASSERT_EQ(alerts.shown.size(), 2u);
    EXPECT_TRUE(alerts.shown[0].text.contains(QString::fromStdString(target.name())));
    EXPECT_EQ(alerts.shown[1].title, u"Finished"_s);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(tab.findChild<QLabel*>(u"status"_s)->accessibleName(),
              u"Done — you can remove the drive."_s);
    EXPECT_TRUE(statuses.contains(u"Writing… 48 MB"_s));
    EXPECT_TRUE(statuses.contains(u"Checking the drive…"_s));
    EXPECT_LT(statuses.indexOf(u"Checking the drive…"_s), statuses.indexOf(u"Writing… 48 MB"_s))
        << "the drive's capacity is checked first";
    EXPECT_TRUE(statuses.contains(u"Checking what was written… 48 MB"_s));
    EXPECT_LT(statuses.indexOf(u"Writing… 48 MB"_s),
              statuses.indexOf(u"Checking what was written… 48 MB"_s));

    const std::string image = gunzip(PV_RESOURCES "/images/uefi_fat32.img.gz");
    EXPECT_TRUE(target.read(image.size()) == image);
    EXPECT_EQ(spare.read(1 << 20), std::string(1 << 20, '\0')) << "the other drive is untouched";
}

// A stick that claims 256 MiB and keeps 100: the tab says why it was refused, and nothing says
// it is done.
TEST(InstallTabEndToEnd, RefusesACounterfeitDrive) {
    SKIP_WITHOUT_FAKE_STICKS();
    LoopDevice spare({32ull << 20, false, false});
    FakeStick target(256ull << 20, 100ull << 20, FakeStick::Fault::wrap);
    ASSERT_TRUE(spare.ok() && target.ok());
    const std::string targetName = target.device().substr(5);
    FakeComputer computer(spare.name(), targetName, 256ull << 20);

    Workers workers;
    RecordingAlerts alerts;
    FlashModel model(alerts, workers, FlashModel::System::real());
    InstallTab tab(model);
    tab.show(); // the tab's drives are scanned once it has appeared
    auto* picker = findNamed<QComboBox>(&tab, u"Target USB drive"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker->count() == 2; })) << picker->count();
    QTest::keyClick(picker, Qt::Key_Down);
    ASSERT_EQ(model.selection(), QString::fromStdString(targetName));

    QStringList statuses;
    QObject::connect(&model, &ObservableModel::changed, [&] {
        if (statuses.isEmpty() || statuses.last() != model.status()) statuses << model.status();
    });
    findNamed<QPushButton>(&tab, u"Install"_s)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.busy(); }, 120000));

    const QString why = u"This drive claims 268 MB but keeps only about 104 MB; anything written "
                        u"past that is lost. It is counterfeit or failing: use another drive."_s;
    ASSERT_EQ(alerts.shown.size(), 2u);
    EXPECT_EQ(alerts.shown[1].title, u"Install failed"_s);
    EXPECT_TRUE(alerts.shown[1].text.contains(why)) << alerts.shown[1].text.toStdString();
    EXPECT_TRUE(statuses.contains(u"Checking the drive…"_s));
    EXPECT_TRUE(model.status().contains(why)) << model.status().toStdString();
    for (const QString& status : statuses) {
        EXPECT_FALSE(status.startsWith(u"Writing"_s)) << status.toStdString();
        EXPECT_FALSE(status.startsWith(u"Done"_s)) << status.toStdString();
    }
}

} // namespace
