// The property-list provider's rules on disk-tool output from fixtures, through a runner and
// through the tool itself (PV_DISKUTIL, the provider in use when it is set), and USBDrive as a
// value.
#include "EnvironmentGuard.h"
#include "platform/PropertyListDisks.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString fixtures = QStringLiteral(PV_FIXTURES "/diskutil");

std::optional<QByteArray> fixture(const QString& name) {
    QFile file(fixtures + u'/' + name);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
}

Platform::ChildResult printed(const std::optional<QByteArray>& output) {
    if (!output) return {true, true, 1, {}};
    return {true, true, 0, *output};
}

// Answers from the fixture files, as the tool beside them does; "list" from listFile.
PropertyListDisks runnerFor(const QString& listFile, QStringList* calls = nullptr) {
    return PropertyListDisks([=](const QStringList& arguments) {
        if (calls) *calls << arguments.join(u'|');
        if (arguments.value(0) == u"list"_s) return printed(fixture(listFile));
        if (arguments.size() == 3 && arguments[0] == u"info"_s)
            return printed(fixture(u"info-"_s + arguments[2] + u".plist"_s));
        return printed(std::nullopt);
    });
}

const QList<USBDrive> expectedDrives = {
    {u"disk4"_s, u"SanDisk Ultra"_s, 30752636928ull},                // trimmed, Size over TotalSize
    {u"disk5"_s, u"Card Reader"_s, 0},                               // no size: an empty drive
    {u"disk6"_s, u"Generic STORAGE DEVICE Media"_s, 15931539456ull}, // name from the registry entry
    {u"disk7"_s, u"USB drive"_s, 7948206080ull},                     // no name text; TotalSize
    {u"disk8"_s, u"Mass Storage \n"_s, 4027580416ull},               // a line break is kept
    {u"disk 10"_s, u"Spaced Out"_s, 2000000000ull},                  // one argument, space and all
};

TEST(PropertyListDisks, ReadsTheDisksWithEveryRule) {
    QStringList calls;
    EXPECT_EQ(runnerFor(u"list.plist"_s, &calls).externalDrives(), expectedDrives);
    // One listing, then one description per disk, in the listing's order; disk2 is internal,
    // disk9's description is cut short and disk11 has gone by the time it is described.
    EXPECT_EQ(calls.first(), u"list|-plist|external|physical"_s);
    EXPECT_EQ(calls.size(), 10);
    EXPECT_TRUE(calls.contains(u"info|-plist|disk 10"_s));
}

TEST(PropertyListDisks, AnEmptyOrUnreadableListingGivesNoDrives) {
    for (const QString& list : {u"list-empty.plist"_s, u"list-malformed.plist"_s,
                                u"list-not-texts.plist"_s, u"info-disk4.plist"_s, u"missing"_s})
        EXPECT_TRUE(runnerFor(list).externalDrives().isEmpty()) << list.toStdString();
    // A tool that could not start, or was stopped at its time limit part-way through.
    for (const Platform::ChildResult& answer :
         {Platform::ChildResult{},
          Platform::ChildResult{true, false, -1, *fixture(u"list.plist"_s)}})
        EXPECT_TRUE(PropertyListDisks([&](const QStringList&) { return answer; })
                        .externalDrives()
                        .isEmpty());
}

class DiskUtilityTool : public ::testing::Test {
protected:
    QString log() const { return dir_.filePath(u"log"_s); }
    QStringList logged() const {
        QFile file(log());
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    std::unique_ptr<DiskProvider> provider() const { return Platform::diskProvider(); }

    EnvironmentGuard list_{"FAKE_DISKUTIL_LIST", std::nullopt};

private:
    QTemporaryDir dir_;
    EnvironmentGuard tool_{"PV_DISKUTIL", (fixtures + u"/fake-diskutil"_s).toUtf8()};
    EnvironmentGuard log_{"FAKE_DISKUTIL_LOG", log().toUtf8()};
};

TEST_F(DiskUtilityTool, RunsTheToolWithTheRequestsAsSeparateArguments) {
    EXPECT_EQ(provider()->externalDrives(), expectedDrives);
    const QStringList args = logged();
    EXPECT_EQ(args.mid(0, 4), (QStringList{u"list"_s, u"-plist"_s, u"external"_s, u"physical"_s}));
    EXPECT_TRUE(args.contains(u"disk 10"_s)) << "an identifier with a space stays one argument";

    list_.set("list-empty.plist");
    EXPECT_TRUE(provider()->externalDrives().isEmpty());
}

TEST_F(DiskUtilityTool, UnmountIsTheToolsExitStatus) {
    EXPECT_TRUE(provider()->unmountDisk(u"/dev/disk4"_s));
    EXPECT_FALSE(provider()->unmountDisk(u"/dev/disk5"_s));
    EXPECT_EQ(logged().mid(0, 3), (QStringList{u"unmountDisk"_s, u"force"_s, u"/dev/disk4"_s}));
    const PropertyListDisks missing(u"/nonexistent/diskutil"_s);
    EXPECT_FALSE(missing.unmountDisk(u"/dev/disk4"_s));
    EXPECT_TRUE(missing.externalDrives().isEmpty());
}

TEST(USBDrive, DisplayLineEqualityAndHash) {
    const USBDrive stick{u"sdb"_s, u"SanDisk Ultra"_s, 30752636928ull};
    EXPECT_EQ(stick.displayLine(), u"SanDisk Ultra  (28.6 GB)   [sdb]"_s);
    EXPECT_EQ((USBDrive{u"sdc"_s, u"Card"_s, 0}).displayLine(), u"Card  (0.0 GB)   [sdc]"_s);
    EXPECT_EQ((USBDrive{u"sdd"_s, u"Big"_s, 1073741824ull * 3 / 2}).displayLine(),
              u"Big  (1.5 GB)   [sdd]"_s);

    const USBDrive renamed{u"sdb"_s, u"Other"_s, stick.size}, resized{u"sdb"_s, stick.model, 1};
    EXPECT_NE(stick, renamed);
    EXPECT_NE(stick, resized);
    EXPECT_EQ(stick, (USBDrive{u"sdb"_s, u"SanDisk Ultra"_s, 30752636928ull}));
    const QSet<USBDrive> set{stick, stick, renamed, resized};
    EXPECT_EQ(set.size(), 3);
}

} // namespace
