// The flash model with stand-ins for the disks, the alerts and the writer: the drive list, the
// confirmation, the resource checks, the launch outcomes, and every kind of writer report.
#include "FlashFixture.h"

#include <pv_core.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const USBDrive big{u"sdb"_s, u"SanDisk Ultra"_s, 30752636928ull};
// The same size as twin, so the order of these two after sorting shows whether the scanner's order
// survives among equals.
const USBDrive small{u"sdc"_s, u"Kingston"_s, 8053063680ull};
const USBDrive twin{u"sdd"_s, u"Twin"_s, 8053063680ull};
// Size 0 marks a drive with no medium, such as a reader's empty slot, which the model hides by
// default.
const USBDrive empty{u"sde"_s, u"Card Reader"_s, 0};

QStringList ids(const QList<USBDrive>& drives) {
    QStringList out;
    for (const USBDrive& d : drives) out << d.id;
    return out;
}

// The fixture builds the model without a refresh. The empty status shows that construction does
// not scan, since even an empty listing would set a text.
TEST(FlashModel, StartsIdleWithItsNotes) {
    FlashFixture f;
    EXPECT_TRUE(f.model->drives().isEmpty());
    EXPECT_FALSE(f.model->selection());
    EXPECT_EQ(f.model->boot(), BootMode::uefi);
    EXPECT_EQ(f.model->fs(), FSChoice::fat32);
    EXPECT_EQ(f.model->progress(), 0);
    EXPECT_EQ(f.model->status(), u""_s);
    EXPECT_FALSE(f.model->busy());
    EXPECT_FALSE(f.model->showAll());
    EXPECT_EQ(
        f.model->notes(),
        u"UEFI: PCs from roughly 2012 on. Turn OFF Secure Boot in firmware. If it won't boot, "
        u"try the BIOS version.\n\nFAT32: most compatible everywhere; single files limited to "
        u"4 GB (fine for documents)."_s);
    // The notes follow the two choices directly: the boot text, a blank line, then the file system
    // text, with no refresh in between.
    f.model->setBoot(BootMode::bios);
    f.model->setFs(FSChoice::exfat);
    EXPECT_EQ(f.model->notes(),
              u"BIOS / Legacy: older PCs, or newer PCs with Legacy / CSM boot enabled in firmware."
              u"\n\nexFAT: best for cards larger than 32 GB; read/write on Windows and Linux."_s);
    EXPECT_EQ(BootModes::label(BootMode::bios), u"BIOS / Legacy"_s);
    EXPECT_EQ(FSChoices::label(FSChoice::exfat), u"exFAT"_s);
}

TEST(FlashModel, SortsBySizeKeepingTheScannersOrderAndHidesEmptyDrives) {
    FlashFixture f;
    // Scanned out of size order on purpose. Sorting gives 0, then the two drives of 8053063680
    // bytes with small before twin as scanned, then big.
    f.scanned = {big, empty, small, twin};
    f.model->refresh();
    EXPECT_EQ(ids(f.model->allDrives()), (QStringList{u"sde"_s, u"sdc"_s, u"sdd"_s, u"sdb"_s}));
    EXPECT_EQ(ids(f.model->drives()), (QStringList{u"sdc"_s, u"sdd"_s, u"sdb"_s}));
    EXPECT_EQ(f.model->hiddenCount(), 1);
    // With nothing selected before, the first visible drive is taken: sdc, because the smaller sde
    // is hidden.
    EXPECT_EQ(f.model->selection(), u"sdc"_s);
    EXPECT_EQ(f.model->status(), u"3 external USB drive(s) found, 1 empty hidden."_s);

    f.model->setShowAll(true);
    // Filters the list already scanned, without asking the disks again.
    f.model->applyFilter();
    EXPECT_EQ(ids(f.model->drives()), (QStringList{u"sde"_s, u"sdc"_s, u"sdd"_s, u"sdb"_s}));
    // The count covers empty drives even while they are listed; it is the status that drops its
    // hidden part once they show.
    EXPECT_EQ(f.model->hiddenCount(), 1);
    EXPECT_EQ(f.model->selection(), u"sdc"_s) << "a selection still listed is kept";
    EXPECT_EQ(f.model->status(), u"4 external USB drive(s) found."_s);
}

TEST(FlashModel, StatusAndSelectionForEveryListing) {
    struct Case {
        QList<USBDrive> scanned;
        QString status;
        std::optional<QString> selection;
    } cases[] = {
        {{}, u"No USB drives found."_s, std::nullopt},
        {{empty}, u"1 empty drive(s) hidden — click Show all."_s, std::nullopt},
        {{big}, u"1 external USB drive(s) found."_s, u"sdb"_s},
        {{big, empty}, u"1 external USB drive(s) found, 1 empty hidden."_s, u"sdb"_s},
        {{empty, empty}, u"2 empty drive(s) hidden — click Show all."_s, std::nullopt},
    };
    // A fresh fixture per case, so that no selection carries over from the previous listing and
    // influences the next one.
    for (const Case& c : cases) {
        FlashFixture f;
        f.scanned = c.scanned;
        f.model->refresh();
        EXPECT_EQ(f.model->status(), c.status);
        EXPECT_EQ(f.model->selection(), c.selection) << c.status.toStdString();
    }
}

TEST(FlashModel, KeepsASelectionThatIsStillThereAndReplacesOneThatWent) {
    FlashFixture f;
    f.scanned = {small, big};
    f.model->refresh();
    // The automatic choice would be sdc, the smaller drive, so picking sdb makes a selection that
    // was kept distinguishable from one that was made anew.
    f.model->setSelection(u"sdb"_s);
    f.model->refresh();
    EXPECT_EQ(f.model->selection(), u"sdb"_s);
    EXPECT_EQ(f.model->selectedDrive(), big);
    // sdb is gone, so the first drive of the sorted list replaces it. Both sizes are equal and
    // twin was scanned first, hence sdd.
    f.scanned = {twin, small};
    f.model->refresh();
    EXPECT_EQ(f.model->selection(), u"sdd"_s);
    // An id outside the list can be set, but it resolves to no drive, so callers have to check
    // selectedDrive for a value.
    f.model->setSelection(u"gone"_s);
    EXPECT_FALSE(f.model->selectedDrive());
}

TEST(FlashModel, NeedsASelectedDrive) {
    FlashFixture f;
    // No refresh has run, so there is no selection, and flash returns before it asks for
    // confirmation.
    f.model->flash();
    EXPECT_EQ(f.model->status(), u"Select a USB drive first."_s);
    EXPECT_TRUE(f.alerts.shown.empty());
}

TEST(FlashModel, ConfirmsWithTheDriveAndTheChoices) {
    struct Case {
        BootMode boot;
        FSChoice fs;
        QString choice;
    } cases[] = {{BootMode::uefi, FSChoice::fat32, u"UEFI, FAT32"_s},
                 {BootMode::bios, FSChoice::exfat, u"BIOS, exFAT"_s}};
    for (const Case& c : cases) {
        FlashFixture f;
        f.scanned = {big};
        f.model->refresh();
        f.model->setBoot(c.boot);
        f.model->setFs(c.fs);
        // Answers are button indexes. Without a queued one the recorder presses the last button,
        // which here is the erase, so tests that want a write leave the queue empty.
        f.alerts.answers = {0}; // Cancel
        f.model->flash();
        ASSERT_EQ(f.alerts.shown.size(), 1u);
        const Alert& confirm = f.alerts.shown[0];
        EXPECT_EQ(confirm.style, Alert::Style::warning);
        EXPECT_EQ(confirm.title, u"Confirm erase"_s);
        // Sizes are shown in units of 2^30 bytes with one decimal: 30752636928 / 1073741824 is
        // about 28.64, shown as 28.6 GB.
        EXPECT_EQ(confirm.text,
                  u"This will ERASE everything on:\n\n    SanDisk Ultra  (28.6 GB)   [sdb]"
                  u"\n\nand write Penvale ("_s +
                      c.choice + u").\n\nContinue?"_s);
        EXPECT_EQ(confirm.buttons, (QStringList{u"Cancel"_s, u"Erase & Flash"_s}));
        // Cancel is both the default and the cancel button, so the destructive choice at index 1
        // has to be picked explicitly.
        EXPECT_EQ(confirm.defaultButton, 0);
        EXPECT_EQ(confirm.cancelButton, 0);
        EXPECT_EQ(confirm.destructiveButton, 1);
    }
}

TEST(FlashModel, AnyAnswerButEraseStartsNothing) {
    // 0 is Cancel and -1 is no button at all; anything other than the erase button's index has to
    // leave the drive alone.
    for (int answer : {0, -1}) {
        FlashFixture f;
        f.scanned = {big};
        f.model->refresh();
        const QString before = f.model->status();
        f.alerts.answers = {answer};
        f.model->flash();
        EXPECT_EQ(f.model->status(), before);
        EXPECT_FALSE(f.model->busy());
        EXPECT_EQ(f.alerts.shown.size(), 1u);
        // An empty call list proves that the launch was not reached, which the unchanged status
        // alone would not show.
        EXPECT_TRUE(f.launch->calls.isEmpty());
    }
}

// The cases cover one missing image out of four, a missing writer with the image present, and no
// resource folder at all. The last one reports the image, as that check comes before the writer's.
TEST(FlashModel, MissingImageOrWriterIsReportedAndChangesNothing) {
    struct Case {
        std::vector<const char*> images;
        bool writer, noFolder;
        QString text;
    } cases[] = {
        {{"uefi_fat32", "bios_fat32", "uefi_exfat"},
         true,
         false,
         u"Bundled image 'bios_exfat' is missing from this app."_s},
        {{"bios_exfat"}, false, false, u"The privileged writer is missing from this app."_s},
        {{}, true, true, u"Bundled image 'bios_exfat' is missing from this app."_s},
    };
    for (const Case& c : cases) {
        FlashFixture f;
        // The fixture has already filled the folder with all four images and the writer, so it is
        // emptied before the case puts back its own files.
        QDir(f.resources.path()).removeRecursively();
        QDir().mkpath(f.resources.path() + u"/images"_s);
        for (const char* name : c.images)
            f.touch(u"images/"_s + QLatin1String(name) + u".img.gz"_s);
        if (c.writer) f.touch(u"pv-writer"_s);
        f.noResources = c.noFolder;
        f.scanned = {big};
        f.model->refresh();
        f.model->setBoot(BootMode::bios);
        f.model->setFs(FSChoice::exfat);
        f.model->flash();
        // The first alert is the confirmation, so resources are checked after the user agrees but
        // before anything is unmounted.
        ASSERT_EQ(f.alerts.shown.size(), 2u);
        EXPECT_EQ(f.alerts.shown[1],
                  (Alert{Alert::Style::critical, u"Install failed"_s, c.text, {u"OK"_s}, 0}));
        // Still the listing's text: a missing resource is told in the alert alone, and the model
        // stays ready for another try.
        EXPECT_EQ(f.model->status(), u"1 external USB drive(s) found."_s);
        EXPECT_FALSE(f.model->busy());
    }
}

TEST(FlashModel, StartsTheWriterOnTheWholeDisk) {
    FlashFixture f;
    f.scanned = {big};
    f.model->refresh();
    f.launch->output = "DONE\n";
    f.model->flash();
    // These checks come before the event loop turns. The task reports through that loop, so
    // however fast it runs, the model still shows its starting state here.
    EXPECT_TRUE(f.model->busy());
    EXPECT_EQ(f.model->progress(), 0);
    EXPECT_EQ(f.model->status(), u"Unmounting volumes…"_s);
    ASSERT_TRUE(f.waitForOutcome());
    // The drive's id becomes a device path for the whole disk, and the same path is given to both
    // the unmount and the writer.
    EXPECT_EQ(*f.unmounted, QStringList{u"/dev/sdb"_s});
    EXPECT_EQ(f.launch->calls,
              (QStringList{f.resources.path() + u"/pv-writer"_s,
                           f.resources.path() + u"/images/uefi_fat32.img.gz"_s, u"/dev/sdb"_s}));
}

// A dismissed dialog is the user's own choice and gets a status without an alert. Denial, a failed
// tool and a success without a channel all share one message; the x in a case merely marks that an
// alert is due.
TEST(FlashModel, LaunchRefusals) {
    struct Case {
        int32_t status;
        bool channel;
        QString text; // empty: no alert
    } cases[] = {
        {PV_AUTH_CANCELED, true, {}},
        {PV_AUTH_DENIED, true, u"x"_s},
        {PV_AUTH_TOOL_FAILED, true, u"x"_s},
        {0, false, u"x"_s},
    };
    for (const Case& c : cases) {
        FlashFixture f;
        f.scanned = {big};
        f.model->refresh();
        f.launch->status = c.status;
        f.launch->channel = c.channel;
        f.model->flash();
        ASSERT_TRUE(f.waitForOutcome());
        if (c.text.isEmpty()) {
            EXPECT_EQ(f.model->status(), u"Cancelled."_s);
            EXPECT_EQ(f.alerts.shown.size(), 1u);
        } else {
            EXPECT_EQ(f.model->status(), u"Failed: could not get administrator privileges."_s);
            ASSERT_EQ(f.alerts.shown.size(), 2u);
            EXPECT_EQ(f.alerts.shown[1].title, u"Install failed"_s);
            EXPECT_EQ(f.alerts.shown[1].text,
                      u"Linux denied administrator privileges, so the drive can't be written.\n\n"
                      u"Try again and enter an administrator password."_s);
        }
    }
}

// The statuses and progress a model shows for one writer output that ends without DONE.
struct Seen {
    QStringList statuses;
    double progress;
};

// Records from after the refresh, so the first status seen can be the listing's. The result is
// copied out before the fixture and its model are destroyed.
Seen playBack(const QByteArray& output) {
    FlashFixture f;
    f.scanned = {big};
    f.model->refresh();
    f.launch->output = output;
    f.recordStatuses();
    f.model->flash();
    EXPECT_TRUE(f.waitForOutcome());
    return {f.statuses, f.model->progress()};
}

// Megabytes are 2^20 bytes rounded down: 5242879 / 1048576 is just under 5 and shows 4. Progress
// is capped at 1, as 9437184 of 1048576 shows. A report needs a space after P and exactly two
// finite numbers, the total above zero; counts as huge as 1e30 are ignored too.
TEST(FlashModel, ReadsProgressReports) {
    struct Case {
        QByteArray line;
        QString status; // empty: the report is ignored
        double progress;
    } cases[] = {
        {"P 5242879 10485760", u"Writing… 4 MB"_s, 5242879.0 / 10485760},
        {"P   1048576    2097152  ", u"Writing… 1 MB"_s, 0.5},
        {"P 1048576 1048576\r", u"Writing… 1 MB"_s, 1},
        {"P 9437184 1048576", u"Writing… 9 MB"_s, 1},
        {"P 2.5e6 1e7", u"Writing… 2 MB"_s, 0.25},
        {"P 100", {}, 0},
        {"P 1 2 3", {}, 0},
        {"P 100 0", {}, 0},
        {"P 100 -5", {}, 0},
        {"P abc 100", {}, 0},
        {"P 100 lots", {}, 0},
        {"P inf 100", {}, 0},
        {"P nan 100", {}, 0},
        {"P 1e30 1e31", {}, 0},
        {"P100 200", {}, 0},
    };
    for (const Case& c : cases) {
        const Seen seen = playBack(c.line + "\n");
        // For an ignored report the expected status is empty, and the recorded list holds no empty
        // text because the refresh has already set one.
        const bool shown = seen.statuses.contains(c.status);
        EXPECT_EQ(shown, !c.status.isEmpty()) << c.line.constData();
        // Catches what the exact match above cannot: a bad line that still produced some writing
        // status with a different number.
        const bool anyWriting =
            std::any_of(seen.statuses.begin(), seen.statuses.end(),
                        [](const QString& s) { return s.startsWith(u"Writing"_s); });
        EXPECT_EQ(anyWriting, !c.status.isEmpty()) << c.line.constData();
        EXPECT_DOUBLE_EQ(seen.progress, c.progress)
            << c.line.constData() << ": kept after the failure";
    }
}

TEST(FlashModel, ReportsEveryOutcome) {
    const QString plugIn =
        u"\n\nMake sure the drive is plugged in and not write-protected, then try again."_s;
    // Ends in an open bracket; the cases append the writer's own message and the closing one.
    const QString advice =
        u"Linux denied writing to the drive.\n\n• If it's an SD card, slide the "
        u"write-protect (lock) switch on the side OFF.\n• Unmount the drive in the "
        u"Disks utility and try again.\n\n("_s;
    // DONE wins over an ERR before or after it, and trailing blanks or a carriage return do not
    // hide it. Without DONE the last ERR decides, its text trimmed; a blank one counts as no
    // message. The word denied, in any case, selects the write-protect advice instead of the
    // plug-in hint.
    struct Case {
        QByteArray output;
        QString status, alertTitle, alertText;
    } cases[] = {
        {"HELLO\nP 1 2\nDONE\n", u"Done — you can remove the drive."_s, u"Finished"_s,
         u"Penvale was written successfully.\n\nBoot the target machine from this USB."_s},
        {"ERR early\nDONE\r\nERR after\n", u"Done — you can remove the drive."_s, u"Finished"_s,
         u"Penvale was written successfully.\n\nBoot the target machine from this USB."_s},
        {"", u"Failed: the write did not complete."_s, u"Install failed"_s,
         u"The write did not complete."_s + plugIn},
        {"ERR   \n", u"Failed: the write did not complete."_s, u"Install failed"_s,
         u"The write did not complete."_s + plugIn},
        {"ERR The drive went away at 12 MB (was it unplugged?).\n",
         u"Failed: The drive went away at 12 MB (was it unplugged?)."_s, u"Install failed"_s,
         u"The drive went away at 12 MB (was it unplugged?)."_s + plugIn},
        {"ERRno space between\n", u"Failed: no space between"_s, u"Install failed"_s,
         u"no space between"_s + plugIn},
        {"ERR first\nERR \tPermission denied: /dev/sdb is write-protected.\t\n",
         u"Failed: Permission denied: /dev/sdb is write-protected."_s, u"Install failed"_s,
         advice + u"Permission denied: /dev/sdb is write-protected.)"_s},
        {"ERR Access DENIED by the card\n", u"Failed: Access DENIED by the card"_s,
         u"Install failed"_s, advice + u"Access DENIED by the card)"_s},
        {"DONE \nignored\nDONEX\n", u"Done — you can remove the drive."_s, u"Finished"_s,
         u"Penvale was written successfully.\n\nBoot the target machine from this USB."_s},
        {"P 10 10\nV 5 10\nERR Verification failed: the drive did not keep what was written.\n",
         u"Failed: Verification failed: the drive did not keep what was written."_s,
         u"Install failed"_s,
         u"Verification failed: the drive did not keep what was written."_s + plugIn},
    };
    for (const Case& c : cases) {
        FlashFixture f;
        f.scanned = {big};
        f.model->refresh();
        f.launch->output = c.output;
        f.model->flash();
        ASSERT_TRUE(f.waitForOutcome()) << c.output.constData();
        EXPECT_EQ(f.model->status(), c.status) << c.output.constData();
        // One confirmation and one outcome: several ERR lines must not raise several alerts.
        ASSERT_EQ(f.alerts.shown.size(), 2u) << c.output.constData();
        const Alert& outcome = f.alerts.shown[1];
        EXPECT_EQ(outcome.title, c.alertTitle) << c.output.constData();
        EXPECT_EQ(outcome.text, c.alertText) << c.output.constData();
        EXPECT_EQ(outcome.buttons, QStringList{u"OK"_s});
        EXPECT_EQ(outcome.style, c.alertTitle == u"Finished"_s ? Alert::Style::informational
                                                               : Alert::Style::critical);
        // Checked in both directions. In the verification case the bar had reached 1 with P 10 10,
        // but V 5 10 moved it to 0.5 before the failure.
        EXPECT_EQ(f.model->progress() == 1, c.alertTitle == u"Finished"_s) << c.output.constData();
    }
}

TEST(FlashModel, FollowsTheReadBackAfterTheWrite) {
    FlashFixture f;
    f.scanned = {big};
    f.model->refresh();
    // Malformed read-back reports are ignored by the rules of the written ones.
    f.launch->output = "P 5242880 10485760\nP 10485760 10485760\nV 3145727 10485760\nV 1 2 3\n"
                       "V 5 0\nV inf 10\nV1 2\nV 10485760 10485760\nDONE\n";
    // Connected after the refresh, yet the listing's text comes first in the record, because flash
    // signals a change before it sets its own status.
    f.recordStatuses();
    f.model->flash();
    ASSERT_TRUE(f.waitForOutcome());
    // Each phase has its own wording but the same rounding: 3145727 bytes is one short of 3 MB and
    // shows 2. The malformed V lines leave no trace in the list.
    EXPECT_EQ(f.statuses, (QStringList{u"1 external USB drive(s) found."_s,
                                       u"Unmounting volumes…"_s, u"Writing… 5 MB"_s,
                                       u"Writing… 10 MB"_s, u"Checking what was written… 2 MB"_s,
                                       u"Checking what was written… 10 MB"_s,
                                       u"Done — you can remove the drive."_s}));
    // The fixture notes the progress at every change signal, including those that did not move the
    // bar, so repeated values are folded into one.
    QList<double> moves;
    for (double p : f.progresses)
        if (moves.isEmpty() || moves.last() != p) moves << p;
    // The write fills the bar, then the check moves it again from 0.
    EXPECT_EQ(moves, (QList<double>{0, 0.5, 1, 3145727.0 / 10485760, 1}));
}

// Counts are passed as bytes done, total bytes and time in seconds, so the test sets the clock
// itself and needs no waiting.
TEST(PaceMeter, SmoothsTheRateAndTellsTheTimeLeft) {
    PaceMeter meter;
    EXPECT_FALSE(meter.add(0, 100e6, 0));
    EXPECT_FALSE(meter.add(5e6, 100e6, 0.1)) << "too close to the first count to tell";
    // 10e6 bytes in the one second since the first count give 10e6 per second; the skipped count
    // at 0.1 s does not become a new starting point. The 90e6 bytes left then take 9 seconds.
    std::optional<Pace> pace = meter.add(10e6, 100e6, 1.0);
    ASSERT_TRUE(pace);
    EXPECT_DOUBLE_EQ(pace->bytesPerSecond, 10e6);
    // The fallback of -1 makes a missing time fail the comparison instead of reading an empty
    // optional.
    EXPECT_DOUBLE_EQ(pace->secondsLeft.value_or(-1), 9);

    // Twice as fast for a second: the average moves only part of the way.
    pace = meter.add(30e6, 100e6, 2.0);
    ASSERT_TRUE(pace);
    // The last second ran at 20e6 per second. The average closes 1 - exp(-1 / smoothing) of the
    // 10e6 gap, a share that depends on the elapsed time.
    EXPECT_NEAR(pace->bytesPerSecond, 10e6 + 10e6 * (1 - std::exp(-1 / PaceMeter::smoothing)), 1);
    // The time left comes from the smoothed rate, not the latest one: 100e6 - 30e6 leaves 70e6
    // bytes to divide by it.
    EXPECT_NEAR(pace->secondsLeft.value_or(-1), 70e6 / pace->bytesPerSecond, 1e-9);
    // A pause brings it down again; a count beyond the total leaves nothing to wait for.
    const double before = pace->bytesPerSecond;
    pace = meter.add(30e6, 100e6, 3.0);
    ASSERT_TRUE(pace);
    EXPECT_LT(pace->bytesPerSecond, before);
    // 200e6 of 100e6 would give a negative remainder; the time left stops at 0.
    EXPECT_EQ(meter.add(200e6, 100e6, 4.0)->secondsLeft, 0);

    PaceMeter stalled;
    stalled.add(0, 100, 0);
    // With a rate of 0 the time left would be a division by zero, so the pace is given without
    // one.
    EXPECT_EQ(stalled.add(0, 100, 1), (Pace{0, std::nullopt})) << "no time left to tell";
}

TEST(FlashModel, MeasuresThePaceWhileTheWriterReports) {
    FlashFixture f;
    f.scanned = {big};
    f.model->refresh();
    f.launch->output = "P 1048576 10485760\nP 2097152 10485760\nP 3145728 10485760\n"
                       "P 4194304 10485760\n";
    // Sent all at once, the lines would be too close together for the meter to tell a rate, so
    // they are spaced 0.3 s apart.
    f.launch->pauseMs = 300;
    std::vector<Pace> paces;
    QObject::connect(f.model.get(), &ObservableModel::changed, [&] {
        // A change can be signalled before there is a pace, at the start for instance, so those
        // without one are skipped.
        if (f.model->pace()) paces.push_back(*f.model->pace());
    });
    f.model->flash();
    ASSERT_TRUE(f.waitForOutcome());
    ASSERT_FALSE(paces.empty()) << "a pace from the second report on";
    // About 1 MiB every 0.3 s, with room for a loaded machine.
    EXPECT_GT(paces.back().bytesPerSecond, 1e6);
    // The nominal rate is 1048576 / 0.3, about 3.5e6 bytes per second; the wide bounds absorb
    // scheduling delays.
    EXPECT_LT(paces.back().bytesPerSecond, 20e6);
    // 10485760 - 4194304 leaves 6291456 bytes. Dividing by the measured rate keeps this check
    // exact whatever the machine's speed.
    EXPECT_NEAR(paces.back().secondsLeft.value_or(-1), 6291456 / paces.back().bytesPerSecond, 1e-6);
    EXPECT_FALSE(f.model->pace()) << "gone with the outcome";
}

TEST(FlashModel, SplitsOverlongLinesIntoPieces) {
    // A reader of 1024-byte pieces: the tail of a long ERR line is a line of its own.
    FlashFixture f;
    f.scanned = {big};
    f.model->refresh();
    f.launch->output = "ERR " + QByteArray(2000, 'x') + "\n";
    f.model->flash();
    ASSERT_TRUE(f.waitForOutcome());
    // A piece holds 1023 characters plus the terminator: 4 for the prefix and 1019 of the x's. The
    // remaining 981 form a line without a known prefix, which is ignored and does not replace the
    // message.
    EXPECT_EQ(f.model->status(), u"Failed: "_s + QString(1019, u'x'));
}

TEST(FlashModel, AModelThatGoesAwayIsLeftAlone) {
    FlashFixture f;
    f.scanned = {big};
    f.model->refresh();
    // This error would raise a second alert if it reached a model, which makes a late delivery
    // visible in the count below.
    f.launch->output = "P 1 2\nERR Permission denied\n";
    // Keeps the task inside the launch until resume is released, so the model's end falls at a
    // known point rather than depending on timing.
    f.launch->hold = true;
    f.model->flash();
    // The task is under way, past the unmount and into the launch, when the model goes.
    ASSERT_TRUE(f.launch->launched.tryAcquire(1, 10000));
    f.model.reset();
    // Released after the model is gone, so the report is read with nobody left to receive it, and
    // before waitForDone, which would otherwise wait for a task that cannot finish.
    f.launch->resume.release();
    f.workers.waitForDone(); // the task reads the report and ends; its hops are delivered
    EXPECT_EQ(*f.unmounted, QStringList{u"/dev/sdb"_s});
    EXPECT_EQ(f.alerts.shown.size(), 1u) << "only the confirmation";
}

} // namespace
