// The state behind the Statistics tab: the drives found here, the chosen one, and what was
// last read from it, with one status sentence for every outcome.
#pragma once

#include "drives/DayRow.h"
#include "drives/Drive.h"
#include "models/DriveChoice.h"
#include "models/ObservableModel.h"
#include "platform/Http.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

class StatsModel : public ObservableModel {
    Q_OBJECT

public:
    // network carries the publication.
    explicit StatsModel(Http::Client network, QObject* parent = nullptr);

    // The drives found and the one read; its changes are announced as the model's own.
    DriveChoice& drives() { return drives_; }
    const DriveChoice& drives() const { return drives_; }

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

    // Rebuilds the drive list, chooses the first drive and loads it; while the choice is pinned
    // it leaves the list, the choice and what was read as placed (screenshot mode).
    void rescan();
    // Reads the chosen drive, setting it up first if it has no key yet (unless read-only).
    void load();
    // Sends the chosen drive's statistics, signed with its upload key, to the account it is
    // registered with; busy meanwhile, and the outcome becomes the status.
    QCoro::Task<> publish();

    // While read-only, loading writes nothing: a drive not set up yet stays so (screenshot mode).
    bool readOnly() const { return readOnly_; }
    void setReadOnly(bool value) { readOnly_ = value; }

private:
    void showOpened(const Drive& drive);
    void showFailure(PvError error);

    Http::Client network_;
    DriveChoice drives_;
    std::optional<pv_summary> summary_;
    QList<DayRow> days_;
    QString status_ = DriveChoice::plugInText();
    bool busy_ = false;
    bool readOnly_ = false;
};
