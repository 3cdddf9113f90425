// The banner above the tabs while an update is on offer: the version, a warning when it matters,
// and Update now, What's new, Skip this version and Not now, beside the text or, where the row
// would be wider than the banner's maximum width, under it. It shows itself only while
// the settings model offers an update the user has not dismissed, and opens the release notes
// sheet while the model says they are showing. Every action is the model's.
#pragma once

#include "update/UpdateInfo.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class SettingsModel;
class UpdateNotes;

class UpdateBanner : public QWidget {
    Q_OBJECT

public:
    // Follows model from now on; the model must outlive the banner.
    explicit UpdateBanner(SettingsModel& model, QWidget* parent = nullptr);

    // The update on offer, if any.
    const std::optional<UpdateInfo>& info() const;

    static QString availableText(const QString& version);
    static QString mandatoryText() {
        return tr("This one fixes something that matters. It can be put off, but please don't.");
    }
    static QString updateNowText() { return tr("Update now"); }
    static QString whatsNewText() { return tr("What's new"); }
    static QString skipText() { return tr("Skip this version"); }
    static QString notNowText() { return tr("Not now"); }

    // The icon's colour, and the row's background.
    static QColor iconColour();
    static QColor background();

    // The window's Return while the banner has focus: the update starts, while it may.
    void pressDefault();
    // Whether focus is in the banner: only then is "Update now" drawn as the default button.
    void setFocusInside(bool inside);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    class Icon;

    // True while there is an offer the user has not put off.
    bool offered() const;
    void refresh();
    void arrange();
    void applyVisibility();
    void refreshNotes();

    SettingsModel& model_;
    QGridLayout* grid_;
    QHBoxLayout* buttons_;
    bool wrapped_ = false;
    QLabel* available_;
    QLabel* mandatory_;
    QPushButton* updateNow_;
    QPushButton* whatsNew_;
    QPushButton* skip_;
    QPushButton* notNow_;
    QPointer<UpdateNotes> notes_;
};
