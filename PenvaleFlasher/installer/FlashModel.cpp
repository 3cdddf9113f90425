#include "installer/FlashModel.h"

#include "common/Text.h"
#include "common/Workers.h"
#include "platform/Resources.h"

#include <pv_core.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

Alert failureAlert(const QString& text) {
    return {
        Alert::Style::critical, FlashModel::tr("Install failed"), text, {FlashModel::tr("OK")}, 0};
}

// The stage a "C", "P" or "V" report belongs to.
std::optional<FlashModel::Phase> phaseOf(const QString& line) {
    if (line.startsWith(u"C "_s)) return FlashModel::Phase::probing;
    if (line.startsWith(u"P "_s)) return FlashModel::Phase::writing;
    if (line.startsWith(u"V "_s)) return FlashModel::Phase::checking;
    return std::nullopt;
}

// A "C done total", "P written total" or "V checked total" report: exactly three fields once empty
// ones are dropped, both numbers, the total above 0, and a count that is finite and fits a 64-bit
// integer.
std::optional<std::pair<double, double>> progressReport(const QString& line) {
    const QStringList fields = line.split(u' ', Qt::SkipEmptyParts);
    if (fields.size() != 3) return std::nullopt;
    bool writtenOk = false, totalOk = false;
    const double written = fields[1].toDouble(&writtenOk);
    const double total = fields[2].toDouble(&totalOk);
    if (!writtenOk || !totalOk || !(total > 0)) return std::nullopt;
    if (!std::isfinite(written) || written >= 9223372036854775808.0 ||
        written < -9223372036854775808.0)
        return std::nullopt;
    return std::pair{written, total};
}

} // namespace

FlashModel::System FlashModel::System::real() {
    return {Platform::diskProvider(), pv_authorized_exec, Platform::resourceFolder};
}

FlashModel::FlashModel(Alerts& alerts, Workers& workers, System system, QObject* parent)
    : ObservableModel(parent)
    , alerts_(alerts)
    , workers_(workers)
    , system_(std::move(system)) {}

int FlashModel::hiddenCount() const {
    return static_cast<int>(std::count_if(allDrives_.begin(), allDrives_.end(),
                                          [](const USBDrive& d) { return d.size == 0; }));
}

std::optional<USBDrive> FlashModel::selectedDrive() const {
    if (!selection_) return std::nullopt;
    for (const USBDrive& drive : drives_)
        if (drive.id == *selection_) return drive;
    return std::nullopt;
}

QString FlashModel::notes() const {
    return BootModes::note(boot_) + u"\n\n"_s + FSChoices::note(fs_);
}

QString FlashModel::resourceName() const {
    return BootModes::imagePart(boot_) + FSChoices::imagePart(fs_);
}

void FlashModel::refresh() {
    QList<USBDrive> scanned = system_.disks->externalDrives();
    std::stable_sort(scanned.begin(), scanned.end(),
                     [](const USBDrive& a, const USBDrive& b) { return a.size < b.size; });
    allDrives_ = std::move(scanned);
    applyFilter();
}

void FlashModel::applyFilter() {
    QList<USBDrive> shown;
    for (const USBDrive& drive : allDrives_)
        if (showAll_ || drive.size != 0) shown.append(drive);
    setDrives(shown);

    const bool listed =
        selection_ && std::any_of(drives_.begin(), drives_.end(),
                                  [&](const USBDrive& d) { return d.id == *selection_; });
    if (!listed) setSelection(drives_.isEmpty() ? std::nullopt : std::optional(drives_.first().id));

    const qsizetype n = drives_.size();
    const qsizetype h = allDrives_.size() - n;
    if (n > 0 && h < 1)
        setStatus(tr("%n external USB drive(s) found.", nullptr, int(n)));
    else if (n > 0)
        setStatus(tr("%n external USB drive(s) found, %1 empty hidden.", nullptr, int(n)).arg(h));
    else if (h < 1)
        setStatus(tr("No USB drives found."));
    else
        setStatus(tr("%n empty drive(s) hidden — click Show all.", nullptr, int(h)));
}

void FlashModel::flash() {
    const std::optional<USBDrive> drive = selectedDrive();
    if (!drive) {
        setStatus(tr("Select a USB drive first."));
        return;
    }
    const QString question =
        tr("This will ERASE everything on:\n\n    %1\n\nand write Penvale (%2, %3).\n\nContinue?")
            .arg(drive->displayLine(), BootModes::shortName(boot_), FSChoices::label(fs_));
    const Alert confirm{Alert::Style::warning,
                        tr("Confirm erase"),
                        question,
                        {tr("Cancel"), tr("Erase & Flash")},
                        0,
                        0,
                        1};
    if (alerts_.show(confirm) != 1) return;

    const std::optional<QString> folder = system_.resources();
    const QString image =
        folder ? *folder + u"/images/"_s + resourceName() + u".img.gz"_s : QString();
    if (!folder || !QFileInfo(image).isFile()) {
        fail(tr("Bundled image '%1' is missing from this app.").arg(resourceName()));
        return;
    }
    const QString writer = Platform::writerPath(*folder);
    if (!QFileInfo(writer).isFile()) {
        fail(tr("The privileged writer is missing from this app."));
        return;
    }

    setBusy(true);
    setProgress(0);
    setPace(std::nullopt);
    phase_ = Phase::writing;
    paceMeter_ = {};
    setStatus(tr("Unmounting volumes…"));
    // On Linux the whole disk is also the raw device: there is no separate character node.
    const QString rawDevice = u"/dev/"_s + drive->id;
    const QString wholeDisk = u"/dev/"_s + drive->id;
    workers_.pool(Workers::Priority::userInitiated)
        .start(
            [model = QPointer<FlashModel>(this), system = system_, writer, image, rawDevice,
             wholeDisk] { writeInBackground(model, system, writer, image, rawDevice, wholeDisk); });
}

void FlashModel::writeInBackground(QPointer<FlashModel> model, System system, QString writer,
                                   QString image, QString rawDevice, QString wholeDisk) {
    // A model gone before the task's turn came (the application is closing) writes nothing.
    if (model.isNull()) return;
    system.disks->unmountDisk(wholeDisk); // the writer refuses a disk that is still mounted

    FILE* channel = nullptr;
    const int32_t status =
        system.launch(QFile::encodeName(writer).constData(), QFile::encodeName(image).constData(),
                      QFile::encodeName(rawDevice).constData(), &channel);
    if (status != 0 || !channel) {
        if (channel) std::fclose(channel);
        Workers::toMain(model, [status](FlashModel& m) { m.launchRefused(status); });
        return;
    }

    bool done = false;
    QString lastError;
    char buffer[1024];
    // Reports are timed as they are read, not as they reach the main thread, so a busy event
    // loop does not bend the pace.
    QElapsedTimer clock;
    clock.start();
    while (std::fgets(buffer, sizeof buffer, channel)) {
        const QString line =
            Text::trimBlanks(QString::fromUtf8(buffer), Text::Blanks::withLineBreaks);
        if (const auto phase = phaseOf(line)) {
            if (auto report = progressReport(line)) {
                const double seconds = double(clock.nsecsElapsed()) / 1e9;
                Workers::toMain(model, [phase = *phase, r = *report, seconds](FlashModel& m) {
                    m.showProgress(phase, r.first, r.second, seconds);
                });
            }
        } else if (line == u"DONE"_s) {
            done = true;
        } else if (line.startsWith(u"ERR"_s)) {
            lastError = Text::trimBlanks(line.mid(3));
        }
    }
    std::fclose(channel);
    Workers::toMain(model, [done, lastError](FlashModel& m) { m.finish(done, lastError); });
}

// The bar follows the phase the status line names: the write fills it, then the read-back moves
// it again from 0. A bar shared between the two would have to guess how long the check takes
// next to the write (reading back is faster on most drives, by how much varies), and its share
// of the write would no longer match the megabytes beside it.
void FlashModel::showProgress(Phase phase, double count, double total, double seconds) {
    if (phase != phase_) {
        phase_ = phase;
        paceMeter_ = {};
    }
    setProgress(std::clamp(count / total, 0.0, 1.0));
    if (phase == Phase::probing) {
        setPace(std::nullopt); // a few seconds of scattered blocks: no speed worth showing
        setStatus(tr("Checking the drive…"));
        return;
    }
    setPace(paceMeter_.add(count, total, seconds));
    const qint64 megabytes = static_cast<qint64>(count) / 1048576;
    setStatus(
        (phase == Phase::writing ? tr("Writing… %1 MB") : tr("Checking what was written… %1 MB"))
            .arg(megabytes));
}

void FlashModel::launchRefused(int32_t status) {
    setBusy(false);
    setPace(std::nullopt);
    if (status == PV_AUTH_CANCELED) {
        setStatus(tr("Cancelled."));
        return;
    }
    setStatus(tr("Failed: could not get administrator privileges."));
    fail(
        tr("Linux denied administrator privileges, so the drive can't be written.\n\nTry again and "
           "enter an administrator password."));
}

void FlashModel::finish(bool done, const QString& lastError) {
    setBusy(false);
    setPace(std::nullopt);
    if (done) {
        setProgress(1);
        setStatus(tr("Done — you can remove the drive."));
        alerts_.show(
            {Alert::Style::informational,
             tr("Finished"),
             tr("Penvale was written successfully.\n\nBoot the target machine from this USB."),
             {tr("OK")},
             0});
        return;
    }
    setStatus(
        tr("Failed: %1").arg(lastError.isEmpty() ? tr("the write did not complete.") : lastError));
    const bool refused = lastError.contains(u"permission"_s, Qt::CaseInsensitive) ||
                         lastError.contains(u"denied"_s, Qt::CaseInsensitive);
    if (refused) {
        fail(tr("Linux denied writing to the drive.\n\n• If it's an SD card, slide the "
                "write-protect (lock) switch on the side OFF.\n• Unmount the drive in the Disks "
                "utility and try again.\n\n(%1)")
                 .arg(lastError));
    } else {
        fail(tr("%1\n\nMake sure the drive is plugged in and not write-protected, then try again.")
                 .arg(lastError.isEmpty() ? tr("The write did not complete.") : lastError));
    }
}

void FlashModel::fail(const QString& text) {
    alerts_.show(failureAlert(text));
}
