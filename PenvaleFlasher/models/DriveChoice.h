// The drives found on this computer and the one chosen: the part of the Statistics, History and
// Backup models that the drive picker binds to. Each of those models owns one and announces its
// changes as its own.
#pragma once

#include "drives/PvVolume.h"
#include "models/ObservableModel.h"

#include <QList>
#include <QString>

#include <optional>

class DriveChoice : public ObservableModel {
    Q_OBJECT

public:
    using ObservableModel::ObservableModel;

    // Drives found by the last scan, in the platform's order.
    const QList<PvVolume>& volumes() const { return volumes_; }
    void setVolumes(QList<PvVolume> value) { assign(volumes_, std::move(value)); }

    // Root of the chosen drive.
    const std::optional<QString>& root() const { return root_; }
    void setRoot(std::optional<QString> value) { assign(root_, std::move(value)); }

    // While pinned, rescan() leaves the list and the choice as placed (screenshot mode).
    bool pinned() const { return pinned_; }
    void setPinned(bool value) { pinned_ = value; }

    // The chosen drive, when it is among the volumes.
    std::optional<PvVolume> volume() const;

    // Unless pinned: looks for the drives afresh and chooses the first. False when pinned.
    bool rescan();

    // What a screen of a drive says while there is none.
    static QString plugInText() { return tr("Plug in a Penvale drive and press Refresh."); }

private:
    QList<PvVolume> volumes_;
    std::optional<QString> root_;
    bool pinned_ = false;
};
