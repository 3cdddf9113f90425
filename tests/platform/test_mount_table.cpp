// The mount-table reader against a desktop's table, and the PV_VOLUMES seam.
#include "EnvironmentGuard.h"
#include "platform/MountedVolumes.h"
#include "platform/linux/MountTable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Platform::MountedVolume;

namespace {

// PV_FIXTURES is a string literal joined to the file name at compile time. The check is EXPECT
// because ASSERT cannot be used in a function that returns a value; if the file does not open, the
// tests go on with an empty table and fail there.
QByteArray desktopTable() {
    QFile file(QStringLiteral(PV_FIXTURES "/mountinfo-desktop.txt"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// A udev by-label folder: links named by label, pointing at devices that need not exist.
void addLabel(const QTemporaryDir& folder, const QString& linkName, const QString& device) {
    ASSERT_TRUE(QFile::link(u"../../"_s + device, folder.filePath(linkName)));
}

} // namespace

TEST(MountTable, DesktopTableGivesTheUserVolumesInOrderWithTheirLabels) {
    QTemporaryDir byLabel;
    addLabel(byLabel, u"PENVALE"_s, u"sdb1"_s);
    // The doubled backslash is only C++ spelling: the link's name holds \x20, udev's form of a
    // space, and must come back as "Backup Disk".
    addLabel(byLabel, u"Backup\\x20Disk"_s, u"sda1"_s);
    addLabel(byLabel, u"EFI"_s, u"nvme0n1p1"_s);

    // Lists compare by position too, and this order is not alphabetical (/mnt stands before
    // /media), so a sorted result would fail.
    const QList<MountedVolume> expected = {
        {u"/mnt/backup"_s, u"Backup Disk"_s},
        // Mounted under another name than its label: the label names it.
        {u"/media/anna/PENVALE1"_s, u"PENVALE"_s},
        // No label: the caller falls back to the mount point's last component.
        {u"/media/anna/Writing Deck"_s, QString()},
        {u"/run/media/anna/CARD"_s, QString()},
    };
    EXPECT_EQ(MountTable::volumes(desktopTable(), MountTable::labelsByDevice(byLabel.path())),
              expected);
}

// Parsing filters nothing: all 33 mounts come back, of which volumes() keeps four. Root and mount
// point are the fourth and fifth words of a line, but the type has to be found from the "-": in
// the two short lines it is the eighth word without optional fields and the tenth with two.
TEST(MountTable, ParsesEveryLineWithOptionalFieldsAndEscapes) {
    const QList<MountTable::Mount> mounts = MountTable::parse(desktopTable());
    ASSERT_EQ(mounts.size(), 33);
    const MountTable::Mount deck = mounts[30];
    EXPECT_EQ(deck, (MountTable::Mount{u"/"_s, u"/media/anna/Writing Deck"_s, u"exfat"_s,
                                       u"/dev/sdc1"_s}));
    // Zero or several optional fields before the separator.
    EXPECT_EQ(MountTable::parse("1 0 8:1 / /a rw - ext4 /dev/sda1 rw\n"
                                "2 0 8:2 / /b rw shared:1 master:2 - vfat /dev/sda2 rw"),
              (QList<MountTable::Mount>{{u"/"_s, u"/a"_s, u"ext4"_s, u"/dev/sda1"_s},
                                        {u"/"_s, u"/b"_s, u"vfat"_s, u"/dev/sda2"_s}}));
}

TEST(MountTable, SkipsMalformedLines) {
    EXPECT_TRUE(MountTable::parse("").isEmpty());
    EXPECT_TRUE(MountTable::parse("\n\n").isEmpty());
    EXPECT_TRUE(MountTable::parse("1 0 8:1 / /a rw ext4 /dev/sda1 rw").isEmpty()); // no "-"
    EXPECT_TRUE(MountTable::parse("1 0 8:1 / /a rw shared:1 -").isEmpty());        // nothing after
}

TEST(MountTable, SkipsSystemPseudoHiddenAndBindMounts) {
    // The columns run point, type, source, root, while Mount takes the root first. All four are
    // strings, so a swap would still compile; the loop below puts them in Mount's order.
    struct Case {
        const char* point;
        const char* type;
        const char* source;
        const char* root;
        bool user;
    };
    // Rows that differ in one column show what decides: /run/stick and /run/media/anna/STICK share
    // type, source and root, so the mount point alone rules out the first. A root other than "/",
    // as for /srv/projects, means that a folder inside a file system is mounted, not its top.
    const Case cases[] = {
        {"/media/anna/STICK", "vfat", "/dev/sdb1", "/", true},
        {"/mnt/pen", "exfat", "/dev/sdb1", "/", true},
        {"/home/anna/usb", "fuseblk", "/dev/sdb1", "/", true},
        {"/run/media/anna/STICK", "vfat", "/dev/sdb1", "/", true},
        {"/", "ext4", "/dev/sda2", "/", false},
        {"/boot/efi", "vfat", "/dev/sda1", "/", false},
        {"/home", "ext4", "/dev/sda3", "/", false},
        {"/var/lib/docker", "ext4", "/dev/sda4", "/", false},
        {"/run/user/1000/gvfs", "fuse.gvfsd-fuse", "gvfsd-fuse", "/", false},
        {"/run/stick", "vfat", "/dev/sdb1", "/", false},
        {"/dev/shm", "tmpfs", "tmpfs", "/", false},
        {"/snap/core22/1122", "squashfs", "/dev/loop0", "/", false},
        {"/mnt/image", "squashfs", "/dev/loop3", "/", false},
        {"/mnt/share", "nfs4", "server:/export", "/", false},
        {"/home/anna/.hidden/stick", "vfat", "/dev/sdb1", "/", false},
        {"/srv/projects", "ext4", "/dev/sda3", "/anna/projects", false},
        {"media/stick", "vfat", "/dev/sdb1", "/", false}, // not a folder anyone could open
    };
    for (const Case& c : cases) {
        const MountTable::Mount mount{QString::fromUtf8(c.root), QString::fromUtf8(c.point),
                                      QString::fromUtf8(c.type), QString::fromUtf8(c.source)};
        EXPECT_EQ(MountTable::isUserVolume(mount), c.user) << c.point;
    }
}

TEST(MountTable, UndoesTheTableAndUdevEscapes) {
    // Three octal digits make one byte: 040 is 32, a space; 011, 012 and 134 are tab, newline and
    // backslash. Bytes must be joined before UTF-8 decoding, since 303 251 together spell one
    // letter.
    EXPECT_EQ(MountTable::unescape("/media/My\\040Stick"), u"/media/My Stick"_s);
    EXPECT_EQ(MountTable::unescape("a\\011b\\012c\\134d"), u"a\tb\nc\\d"_s);
    EXPECT_EQ(MountTable::unescape("/m/caf\\303\\251"), u"/m/caf\u00e9"_s); // UTF-8 bytes
    EXPECT_EQ(MountTable::unescape("end\\04"), u"end\\04"_s);               // cut escape kept
    EXPECT_EQ(MountTable::unescape("x\\089"), u"x\\089"_s);                 // not octal

    // udev uses two hex digits instead: 2f is 47, the slash, which a link's name could not hold.
    // Digits that are not hex leave the text as it was.
    EXPECT_EQ(MountTable::decodeLabel(u"My\\x20Stick"_s), u"My Stick"_s);
    EXPECT_EQ(MountTable::decodeLabel(u"A\\x2fB"_s), u"A/B"_s);
    EXPECT_EQ(MountTable::decodeLabel(u"bad\\xZZ"_s), u"bad\\xZZ"_s);
    EXPECT_EQ(MountTable::decodeLabel(u"PENVALE"_s), u"PENVALE"_s);
}

TEST(MountTable, LabelsOfAMissingFolderAreNone) {
    QTemporaryDir parent;
    EXPECT_TRUE(MountTable::labelsByDevice(parent.filePath(u"by-label"_s)).isEmpty());
}

TEST(VolumesVariable, ReplacesThePlatformList) {
    QTemporaryDir dir;
    const QString a = dir.filePath(u"a"_s), b = dir.filePath(u"b"_s);
    // Split at the colons, this gives a/, two empty parts and b//. The empty parts are dropped and
    // the trailing slashes cut. Neither folder is created, so a listed folder need not exist.
    const EnvironmentGuard volumes("PV_VOLUMES", (a + u"/:::"_s + b + u"//"_s).toUtf8());
    EXPECT_EQ(Platform::mountedVolumes(), (QList<MountedVolume>{{a, QString()}, {b, QString()}}));
}

TEST(VolumesVariable, EmptyMeansNoVolumes) {
    const EnvironmentGuard volumes("PV_VOLUMES", "");
    EXPECT_TRUE(Platform::mountedVolumes().isEmpty());
}

TEST(VolumesVariable, RelativeFoldersBecomeAbsolute) {
    const EnvironmentGuard volumes("PV_VOLUMES", "stick");
    EXPECT_EQ(Platform::mountedVolumes(),
              (QList<MountedVolume>{{QDir::current().absoluteFilePath(u"stick"_s), QString()}}));
}
