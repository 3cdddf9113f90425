// The release notes of the update on offer, in a window-modal sheet over the main window: the
// title, the notes in a fixed scrolling box from which they can be copied, and Close. However
// the sheet is closed (Close, Return, Escape, the window's own button), it calls close.
#pragma once

#include "update/UpdateInfo.h"

#include <QDialog>
#include <QString>

#include <functional>

class UpdateNotes : public QDialog {
    Q_OBJECT

public:
    UpdateNotes(UpdateInfo info, std::function<void()> close, QWidget* parent = nullptr);

    const UpdateInfo& info() const { return info_; }

    static QString titleText(const QString& version);
    static QString noNotesText() { return tr("No notes were published for this version."); }
    static QString closeText() { return tr("Close"); }

private:
    UpdateInfo info_;
    std::function<void()> close_;
};
