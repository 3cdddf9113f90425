// The state behind the Install tab: the external drives, the user's choice of drive, boot mode
// and file system, and the flash procedure, which confirms, finds the image and the writer,
// unmounts the disk, starts the writer with administrator rights, follows its reports and turns
// every outcome into a status line and an alert.
#pragma once

#include "installer/Alerts.h"
#include "installer/BootMode.h"
#include "installer/FSChoice.h"
#include "installer/TransferPace.h"
#include "models/ObservableModel.h"
#include "platform/Disks.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

class Workers;

class FlashModel : public ObservableModel {
    Q_OBJECT

public:
    // What the model asks of the system, handed in by the application object; real() is the
    // machine's own. The disk provider's unmount and launch run on the background task.
    struct System {
        // The external drives, and unmounting one before it is written.
        std::shared_ptr<const DiskProvider> disks;
        // Starts tool with arg1 and arg2 and administrator rights; 0 and the channel that
        // carries the tool's output, or a PV_AUTH_* status (pv_authorized_exec).
        std::function<int32_t(const char* tool, const char* arg1, const char* arg2, FILE** channel)>
            launch;
        // The folder with images/, when there is one; the writer is Platform::writerPath of it.
        std::function<std::optional<QString>()> resources;

        // Platform::diskProvider(), pv_authorized_exec and Platform::resourceFolder.
        static System real();
    };

    FlashModel(Alerts& alerts, Workers& workers, System system, QObject* parent = nullptr);

    // The drives in the picker: allDrives without the empty ones, unless showAll.
    const QList<USBDrive>& drives() const { return drives_; }
    void setDrives(QList<USBDrive> value) { assign(drives_, std::move(value)); }

    // The id of the chosen drive.
    const std::optional<QString>& selection() const { return selection_; }
    void setSelection(std::optional<QString> value) { assign(selection_, std::move(value)); }

    BootMode boot() const { return boot_; }
    void setBoot(BootMode value) { assign(boot_, value); }

    FSChoice fs() const { return fs_; }
    void setFs(FSChoice value) { assign(fs_, value); }

    // Progress of the phase the status names, 0 to 1: the write fills it, then the read-back
    // moves it again from 0.
    double progress() const { return progress_; }
    void setProgress(double value) { assign(progress_, value); }

    const QString& status() const { return status_; }
    void setStatus(QString value) { assign(status_, std::move(value)); }

    // From the start of a write until its outcome is known.
    bool busy() const { return busy_; }
    void setBusy(bool value) { assign(busy_, value); }

    // How fast the write (or the read-back) goes and how long it has left; none until the
    // writer has reported for a moment, and again once the outcome is known.
    const std::optional<Pace>& pace() const { return pace_; }
    void setPace(std::optional<Pace> value) { assign(pace_, std::move(value)); }

    // Also list drives that report no size.
    bool showAll() const { return showAll_; }
    void setShowAll(bool value) { assign(showAll_, value); }

    // Every drive of the last scan, smallest first; not published.
    const QList<USBDrive>& allDrives() const { return allDrives_; }
    void setAllDrives(QList<USBDrive> value) { allDrives_ = std::move(value); }

    // Drives of the last scan that report no size, whether shown or not.
    int hiddenCount() const;
    std::optional<USBDrive> selectedDrive() const;
    // The notes of the chosen boot mode and file system, a blank line between.
    QString notes() const;

    // Rescans and re-filters.
    void refresh();
    // Recomputes drives, selection and status from allDrives and showAll; the screen's
    // Show-all control flips showAll and calls this.
    void applyFilter();
    // Runs the flash procedure for the current selection, boot mode and file system. Returns at
    // once; the write goes on in the background.
    void flash();

    // The stages of a write the writer reports on, in order: "C" while it probes the drive's
    // capacity, "P" while it writes, "V" while it reads the drive back and compares.
    enum class Phase { probing, writing, checking };

private:
    // Unmounts wholeDisk, starts writer on image and rawDevice with administrator rights, and
    // follows its reports. Runs on a worker; every change to the model hops to the main thread,
    // and none happens once the model is gone.
    static void writeInBackground(QPointer<FlashModel> model, System system, QString writer,
                                  QString image, QString rawDevice, QString wholeDisk);

    QString resourceName() const;
    void fail(const QString& text);
    // count of total bytes of phase done, reported seconds into the write.
    void showProgress(Phase phase, double count, double total, double seconds);
    void finish(bool done, const QString& lastError);
    void launchRefused(int32_t status);

    Alerts& alerts_;
    Workers& workers_;
    System system_;

    QList<USBDrive> drives_;
    std::optional<QString> selection_;
    BootMode boot_ = BootMode::uefi;
    FSChoice fs_ = FSChoice::fat32;
    double progress_ = 0;
    QString status_;
    bool busy_ = false;
    bool showAll_ = false;
    std::optional<Pace> pace_;
    QList<USBDrive> allDrives_;

    // The phase of the last report and its pace so far.
    Phase phase_ = Phase::writing;
    PaceMeter paceMeter_;
};
