// The state behind the Statistics tab: the drives found here, the selected one, and what was
// last read from it, with one status sentence for every outcome.
#pragma once

#include "drives/DayRow.h"
#include "drives/Drive.h"
#include "drives/PvVolume.h"
#include "models/ObservableModel.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

class StatsModel : public ObservableModel {
    Q_OBJECT

public:
    using ObservableModel::ObservableModel;

    // Drives found by the last scan.
    const QList<PvVolume>& volumes() const { return volumes_; }
    void setVolumes(QList<PvVolume> value) { assign(volumes_, std::move(value)); }

    // Root of the selected drive.
    const std::optional<QString>& selection() const { return selection_; }
    void setSelection(std::optional<QString> value) { assign(selection_, std::move(value)); }

    // Present exactly when the last load succeeded.
    const std::optional<pv_summary>& summary() const { return summary_; }
    void setSummary(std::optional<pv_summary> value) { assign(summary_, std::move(value)); }

    const QList<DayRow>& days() const { return days_; }
    void setDays(QList<DayRow> value) { assign(days_, std::move(value)); }

    const QString& status() const { return status_; }
    void setStatus(QString value) { assign(status_, std::move(value)); }

    // True while a publication runs.
    bool busy() const { return busy_; }
    void setBusy(bool value) { assign(busy_, value); }

    // While pinned, rescan() leaves the list and the selection as placed (screenshot mode).
    bool pinned() const { return pinned_; }
    void setPinned(bool value) { pinned_ = value; }

    // Rebuilds the drive list, selects the first drive and loads it.
    void rescan();
    // Reads the selected drive, setting it up first if it has no key yet.
    void load();
    // Sends the selected drive's statistics, signed with its upload key, to the account it is
    // registered with; busy meanwhile, and the outcome becomes the status.
    QCoro::Task<> publish();

    static inline const QString plugInText =
        QStringLiteral("Plug in a Penvale drive and press Refresh.");

private:
    void showOpened(const Drive& drive);
    void showFailure(PvError error);
    bool needsProvisioning(const QString& root) const;

    QList<PvVolume> volumes_;
    std::optional<QString> selection_;
    std::optional<pv_summary> summary_;
    QList<DayRow> days_;
    QString status_ = plugInText;
    bool busy_ = false;
    bool pinned_ = false;
};
