// Finding the cloud folders, and the sync-health check of a destination, on a fake computer.
#include "BackupFixture.h"
#include "backup/CloudFolder.h"
#include "backup/CloudSync.h"
#include "platform/linux/ProcessNames.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

using namespace Qt::StringLiterals;
using Platform::CloudItem;

namespace {

// Each test builds cloud-service folders under a made-up home and checks which services are found
// there and what a backup destination is warned about. Process names, free disk space, iCloud
// items and the time come from the fake computer's fields, which the checks read through its
// probe, so a test changes a field and asks again. State carries on within a test: a value set for
// one check still holds for those after it. Warnings are compared as whole sentences, so a change
// of wording must be made here too.
const QString iCloudFolder = u"Library/Mobile Documents/com~apple~CloudDocs"_s;

QString notRunning(const QString& service) {
    return service +
           u" is not running on this computer, so the copies are sitting in its folder "
           u"rather than going anywhere. Open "_s +
           service + u" and they will upload."_s;
}

// A copy that counts as waiting for upload unless its age or a flag rules it out. Without an age,
// the creation time stays unset, which the upload check must also cope with.
CloudItem file(std::optional<int> ageSeconds, const QDateTime& now) {
    CloudItem item;
    item.regularFile = item.cloudItem = true;
    if (ageSeconds) item.created = now.addSecs(-*ageSeconds);
    return item;
}

} // namespace

TEST(CloudFolders, DetectsInOrderWithoutDuplicates) {
    FakeComputer pc;
    const QString storage = pc.folder(u"Library/CloudStorage"_s);
    pc.folder(u"Library/CloudStorage/OneDrive-Personal"_s);
    pc.folder(u"Library/CloudStorage/Dropbox"_s);
    pc.folder(u"Library/CloudStorage/GoogleDrive-me@example.org/My Drive"_s);
    pc.folder(u"Library/CloudStorage/Box-Box"_s);
    pc.folder(u"Library/CloudStorage/Other"_s);
    // Its name begins like a Dropbox folder, but it is a plain file and must not be listed; the
    // folder "Other" fits no service.
    writeFile(storage + u"/Dropbox-file-not-folder"_s, "x");
    pc.folder(u"OneDrive"_s);
    pc.folder(u"Box Sync"_s);
    const QString h = pc.home();

    // List equality makes the order part of the check: the CloudStorage entries come first, by
    // name, then the folders directly in the home. OneDrive appears twice because its two folders
    // are different places.
    QList<CloudFolder> expected = {
        {u"Box"_s, storage + u"/Box-Box"_s},
        {u"Dropbox"_s, storage + u"/Dropbox"_s},
        {u"Google Drive"_s, storage + u"/GoogleDrive-me@example.org/My Drive"_s},
        {u"OneDrive"_s, storage + u"/OneDrive-Personal"_s},
        {u"OneDrive"_s, h + u"/OneDrive"_s},
        {u"Box"_s, h + u"/Box Sync"_s},
    };
    EXPECT_EQ(CloudFolders::detect(pc.home()), expected);

    pc.folder(iCloudFolder);
    // iCloud Drive goes ahead of everything else, although its folder was made last.
    expected.prepend({u"iCloud Drive"_s, h + u'/' + iCloudFolder});
    EXPECT_EQ(CloudFolders::detect(pc.home()), expected);

    // A GoogleDrive entry without "My Drive" is listed itself.
    QDir(storage + u"/GoogleDrive-me@example.org/My Drive"_s).removeRecursively();
    EXPECT_TRUE(CloudFolders::detect(pc.home()).contains(
        CloudFolder{u"Google Drive"_s, storage + u"/GoogleDrive-me@example.org"_s}));
}

TEST(CloudSync, ServiceIsTheLongestMatchingFolder) {
    FakeComputer pc;
    const QString dropbox = pc.folder(u"Dropbox"_s);
    const QString box = pc.folder(u"Dropbox/Box"_s); // not a Box location: stays Dropbox
    const QString oneDrive = pc.folder(u"Library/CloudStorage/OneDrive-x"_s);
    EXPECT_EQ(CloudSync::service(pc.probe, dropbox), u"Dropbox"_s);
    EXPECT_EQ(CloudSync::service(pc.probe, box + u"/Penvale/Deck"_s), u"Dropbox"_s);
    // The path is tidied before matching: "/./a/../b//Penvale" comes down to "/b/Penvale" below
    // the OneDrive folder. None of those subfolders exist.
    EXPECT_EQ(CloudSync::service(pc.probe, oneDrive + u"/./a/../b//Penvale"_s), u"OneDrive"_s);
    EXPECT_EQ(CloudSync::service(pc.probe, u"~/Dropbox/Penvale"_s), u"Dropbox"_s);
    // A match must end at a folder boundary, so "Dropbox2" is not inside "Dropbox". The home
    // folder itself holds cloud folders but lies in none.
    EXPECT_EQ(CloudSync::service(pc.probe, pc.home() + u"/Dropbox2/Penvale"_s), std::nullopt);
    EXPECT_EQ(CloudSync::service(pc.probe, pc.home()), std::nullopt);
}

TEST(CloudSync, ClientsByProcessName) {
    FakeComputer pc;
    EXPECT_FALSE(CloudSync::clientRunning(pc.probe, u"Dropbox"_s));
    EXPECT_TRUE(
        CloudSync::clientRunning(pc.probe, u"Box"_s)); // no Linux client: never "not running"
    EXPECT_TRUE(CloudSync::clientRunning(pc.probe, u"iCloud Drive"_s));
    // Google Drive is recognised by the process "insync", not by its own name. OneDrive stays
    // false because none of these three names belongs to it.
    pc.running = {u"bash"_s, u"dropbox"_s, u"insync"_s};
    EXPECT_TRUE(CloudSync::clientRunning(pc.probe, u"Dropbox"_s));
    EXPECT_TRUE(CloudSync::clientRunning(pc.probe, u"Google Drive"_s));
    EXPECT_FALSE(CloudSync::clientRunning(pc.probe, u"OneDrive"_s));
    pc.running = {u"onedrive"_s};
    EXPECT_TRUE(CloudSync::clientRunning(pc.probe, u"OneDrive"_s));
}

TEST(CloudSync, ClientAndFreeSpaceWarnings) {
    FakeComputer pc;
    const QString target = pc.folder(u"Dropbox/Penvale/Deck"_s);
    EXPECT_EQ(CloudSync::warning(pc.probe, target), notRunning(u"Dropbox"_s));

    pc.running = {u"dropbox"_s};
    pc.free = 10 * 1024 * 1024;
    EXPECT_EQ(
        CloudSync::warning(pc.probe, target),
        u"The disk holding your copies has only 10.0 MB free. Copies will start failing soon."_s);
    // 64 MB exactly (64 * 1024 * 1024) is still enough. One byte less brings the warning, though
    // rounding prints it as 64.0 MB.
    pc.free = 67108864;
    EXPECT_EQ(CloudSync::warning(pc.probe, target), std::nullopt);
    pc.free = 67108863;
    EXPECT_EQ(
        CloudSync::warning(pc.probe, target),
        u"The disk holding your copies has only 64.0 MB free. Copies will start failing soon."_s);
    // Free space that cannot be measured gives no warning; it is not taken as zero.
    pc.free = std::nullopt;
    EXPECT_EQ(CloudSync::warning(pc.probe, target), std::nullopt);

    // Outside every cloud folder only the free-space rule applies.
    pc.running.clear();
    const QString plain = pc.folder(u"Backups"_s);
    EXPECT_EQ(CloudSync::warning(pc.probe, plain), std::nullopt);
    pc.free = 100;
    EXPECT_EQ(
        CloudSync::warning(pc.probe, plain),
        u"The disk holding your copies has only 100 bytes free. Copies will start failing soon."_s);
}

TEST(CloudSync, StalledICloudUploads) {
    FakeComputer pc;
    const QString target = pc.folder(iCloudFolder + u"/Penvale/Deck"_s);
    pc.free = 1; // the iCloud answer comes first
    // A copy 60 seconds old is still given time to upload, so the check falls through to the disk
    // warning.
    pc.items = QList<CloudItem>{file(60, pc.now)};
    EXPECT_EQ(
        CloudSync::warning(pc.probe, target),
        u"The disk holding your copies has only 1 bytes free. Copies will start failing soon."_s);

    // All four are 500 seconds old, old enough to count by age, and each differs from a waiting
    // copy in just one flag.
    CloudItem uploaded = file(500, pc.now), uploading = file(500, pc.now),
              folder = file(500, pc.now), local = file(500, pc.now);
    uploaded.uploaded = true;
    uploading.uploading = true;
    folder.regularFile = false;
    local.cloudItem = false;
    // Of these seven, two count: the one aged 120 seconds and the one with no creation time. The
    // 60-second one is too young, and a flag excludes each of the other four.
    pc.items = QList<CloudItem>{
        file(60, pc.now),          uploaded, uploading, folder, local, file(120, pc.now),
        file(std::nullopt, pc.now)};
    EXPECT_EQ(CloudSync::warning(pc.probe, target),
              u"iCloud has not uploaded 2 copies yet. If that does not clear, check your iCloud "
              u"storage: a full account refuses uploads silently."_s);

    CloudItem first = file(300, pc.now), second = file(300, pc.now);
    first.uploadError = u"The account is full."_s;
    second.uploadError = u"Another reason."_s;
    // Both failed copies are counted, but only the first one's reason is quoted, and it replaces
    // the general advice about storage.
    pc.items = QList<CloudItem>{file(60, pc.now), first, second};
    EXPECT_EQ(CloudSync::warning(pc.probe, target),
              u"iCloud has not uploaded 2 copies. iCloud says: The account is full."_s);
    pc.items = QList<CloudItem>{second};
    EXPECT_EQ(CloudSync::warning(pc.probe, target),
              u"iCloud has not uploaded 1 copy. iCloud says: Another reason."_s);

    // The same items outside iCloud's tree are not looked at.
    EXPECT_EQ(
        CloudSync::warning(pc.probe, pc.folder(u"Backups"_s)),
        u"The disk holding your copies has only 1 bytes free. Copies will start failing soon."_s);
}

TEST(ProcessNames, OwnProcessesByNameAndProgram) {
    QTemporaryDir proc;
    // Builds one process entry as Linux lays it out: a "comm" file holding the name and an "exe"
    // link to the program. The link's target need not exist. An empty exe leaves the link out.
    const auto process = [&](const QString& pid, const QByteArray& comm, const QString& exe) {
        const QString dir = proc.filePath(pid);
        QDir().mkpath(dir);
        writeFile(dir + u"/comm"_s, comm);
        if (!exe.isEmpty()) {
            // A fatal assertion returns from the enclosing function, here only the lambda, which
            // must therefore return void.
            ASSERT_TRUE(QFile::link(exe, dir + u"/exe"_s));
        }
    };
    process(u"12"_s, "dropbox\n", u"/opt/dropbox/dropboxd"_s);
    // Linux adds " (deleted)" to the link when a running program's file has been removed or
    // replaced. The suffix must go, or a second, wrong name would show up in the list.
    process(u"13"_s, "onedrive\n", u"/usr/bin/onedrive (deleted)"_s);
    process(u"14"_s, "dropbox\n", QString());
    process(u"self"_s, "notapid\n", QString());
    // Names come from both "comm" and the program's file name, sorted and without repeats: pid 12
    // gives "dropbox" and "dropboxd", and pid 14 adds nothing new. "self" is not a number, so it
    // is skipped.
    EXPECT_EQ(ProcessNames::of(proc.path(), ::getuid()),
              (QStringList{u"dropbox"_s, u"dropboxd"_s, u"onedrive"_s}));
    // The entries belong to the user running the test, so the next user id finds none.
    EXPECT_TRUE(ProcessNames::of(proc.path(), ::getuid() + 1).isEmpty());
}

TEST(CloudSync, LinuxClientsAndTheirFolders) {
    FakeComputer pc;
    const QString h = pc.home();
    const QString maestral = pc.folder(u"Dropbox (Maestral)"_s);
    const QString insync = pc.folder(u"Insync/me@example.org"_s);
    const QString oneDrive = pc.folder(u"OneDrive"_s);
    pc.folder(u"Dropbox-old"_s); // not a client's folder
    // The order is not alphabetical: the plain OneDrive folder precedes those of Maestral and
    // Insync. For Insync, the account folder inside is listed, not "Insync" itself.
    EXPECT_EQ(CloudFolders::detect(h), (QList<CloudFolder>{{u"OneDrive"_s, oneDrive},
                                                           {u"Dropbox"_s, maestral},
                                                           {u"Google Drive"_s, insync}}));

    // The plain Dropbox folder is made only here, after the detection check above, whose expected
    // list would otherwise need it. OneDrive has two rows because either client alone is enough.
    const struct {
        QString folder;
        QString client; // the process that keeps it
        QString service;
    } cases[] = {
        {maestral, u"maestral"_s, u"Dropbox"_s},
        {pc.folder(u"Dropbox"_s), u"dropbox"_s, u"Dropbox"_s},
        {oneDrive, u"onedriver"_s, u"OneDrive"_s},
        {oneDrive, u"onedrive"_s, u"OneDrive"_s},
        {insync, u"insync"_s, u"Google Drive"_s},
    };
    for (const auto& c : cases) {
        // This subfolder is never created, so the warning has to work for a destination that does
        // not exist yet.
        const QString target = c.folder + u"/Penvale/Deck"_s;
        pc.running.clear();
        EXPECT_EQ(CloudSync::warning(pc.probe, target), notRunning(c.service))
            << qPrintable(c.folder);
        pc.running = {c.client};
        EXPECT_EQ(CloudSync::warning(pc.probe, target), std::nullopt) << qPrintable(c.client);
    }

    // Folders whose client this computer's check cannot know: no "not running", true or false.
    pc.running.clear();
    // Dropbox and OneDrive do have clients that are looked for, as the cases above show, so the
    // silence here depends on which folder is used and not on the service alone.
    for (const QString& unknown :
         {pc.folder(u"Google Drive"_s), pc.folder(u"Library/CloudStorage/Dropbox"_s),
          pc.folder(u"Library/CloudStorage/OneDrive-Personal"_s)})
        EXPECT_EQ(CloudSync::warning(pc.probe, unknown + u"/Penvale"_s), std::nullopt)
            << qPrintable(unknown);
}
