#include "settings/UpdateBanner.h"

#include "settings/SettingsModel.h"
#include "settings/UpdateNotes.h"
#include "update/Updater.h"
#include "widgets/Style.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPushButton>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr int iconSize = 20;
constexpr int horizontalInset = 14;
constexpr int verticalInset = 9;
constexpr int itemSpacing = 10;

QColor separatorColour() {
    return Style::sRGB(0, 0, 0, 0.15);
}

// A filled circle with a downward arrow cut out of it, as a path in a box of side 1.
QPainterPath downloadArrow() {
    QPainterPath arrow;
    arrow.moveTo(0.5, 0.25);
    arrow.lineTo(0.5, 0.72);
    arrow.moveTo(0.3, 0.52);
    arrow.lineTo(0.5, 0.72);
    arrow.lineTo(0.7, 0.52);
    QPainterPathStroker stroker;
    stroker.setWidth(0.11);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, 1, 1));
    return circle.subtracted(stroker.createStroke(arrow));
}

} // namespace

// Drawn as a path on every paint, so it is sharp at whatever pixel ratio the screen has.
class UpdateBanner::Icon : public QWidget {
public:
    explicit Icon(QWidget* parent)
        : QWidget(parent) {
        setObjectName(u"icon"_s);
        setFixedSize(iconSize, iconSize);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        static const QPainterPath shape = downloadArrow();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(width(), height());
        painter.fillPath(shape, iconColour());
    }
};

UpdateBanner::UpdateBanner(SettingsModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    grid_ = new QGridLayout(this);
    // The separator takes the bottom pixel, under the inset.
    grid_->setContentsMargins(horizontalInset, verticalInset, horizontalInset, verticalInset + 1);
    grid_->setSpacing(itemSpacing);
    grid_->addWidget(new Icon(this), 0, 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout;
    column->setSpacing(1);
    available_ = Style::label(QString(), this);
    available_->setObjectName(u"available"_s);
    QFont semibold = Style::font(12);
    semibold.setWeight(QFont::DemiBold);
    available_->setFont(semibold);
    mandatory_ = Style::label(mandatoryText(), this);
    mandatory_->setObjectName(u"mandatory"_s);
    mandatory_->setFont(Style::captionFont());
    // The background stays light on every desktop palette, so its texts stay dark.
    Style::setTextColour(available_, Style::sRGB(0, 0, 0, 0.85));
    Style::setTextColour(mandatory_, Style::sRGB(0, 0, 0, 0.55));
    column->addWidget(available_, 0, Qt::AlignLeft);
    column->addWidget(mandatory_, 0, Qt::AlignLeft);
    grid_->addLayout(column, 0, 1, Qt::AlignLeft | Qt::AlignVCenter);
    grid_->setColumnStretch(1, 1);

    updateNow_ = Style::button(updateNowText(), this);
    whatsNew_ = Style::button(whatsNewText(), this);
    skip_ = Style::button(skipText(), this);
    notNow_ = Style::button(notNowText(), this);
    buttons_ = new QHBoxLayout;
    buttons_->setSpacing(itemSpacing);
    for (QPushButton* button : {updateNow_, whatsNew_, skip_, notNow_})
        buttons_->addWidget(button, 0, Qt::AlignVCenter);
    grid_->addLayout(buttons_, 0, 2, Qt::AlignVCenter);

    connect(updateNow_, &QPushButton::clicked, &model_, &SettingsModel::updateNow);
    connect(whatsNew_, &QPushButton::clicked, this, [this] { model_.setShowingNotes(true); });
    connect(skip_, &QPushButton::clicked, &model_, &SettingsModel::skip);
    connect(notNow_, &QPushButton::clicked, this, [this] { model_.setBannerDismissed(true); });
    connect(&model_, &ObservableModel::changed, this, &UpdateBanner::refresh);
    refresh();
}

const std::optional<UpdateInfo>& UpdateBanner::info() const {
    return model_.found();
}

QString UpdateBanner::availableText(const QString& version) {
    return tr("Version %1 is available.").arg(version);
}

QColor UpdateBanner::iconColour() {
    return Style::sRGB(0.06, 0.29, 0.52);
}

QColor UpdateBanner::background() {
    return Style::sRGB(0.9, 0.94, 0.98);
}

bool UpdateBanner::offered() const {
    return model_.found() && !model_.bannerDismissed();
}

void UpdateBanner::refresh() {
    if (const std::optional<UpdateInfo>& offer = model_.found()) {
        available_->setText(model_.updatedBySystem() ? Updater::systemUpdatesText(offer->version)
                                                     : availableText(offer->version));
        mandatory_->setVisible(offer->mandatory);
        skip_->setVisible(!offer->mandatory);
    }
    updateNow_->setEnabled(!model_.busy() && !model_.held());
    updateNow_->setVisible(!model_.updatedBySystem());
    arrange();
    applyVisibility();
    // Last: closing the sheet changes the model, which comes back here.
    refreshNotes();
}

// The buttons beside the text while the row fits the banner's widest, under it otherwise; a text
// wider than the banner itself (a long translation) wraps. Hidden, the banner measures nothing:
// its texts' fonts would be loaded before the first frame.
void UpdateBanner::arrange() {
    if (!offered()) return;
    const QMargins margins = grid_->contentsMargins();
    const int room = maximumWidth() - margins.left() - iconSize - itemSpacing - margins.right();
    const auto lineWidth = [room](QLabel* label) {
        const int width = label->fontMetrics().horizontalAdvance(label->text());
        const bool wraps = width > room;
        // The window's layout sizes itself from size hints, so a wrapped text is given its
        // width and the height it takes there. Only a change is set: setting the wrap asks
        // for another layout pass even when it stays as it was, and this runs at every pass.
        if (label->wordWrap() != wraps) label->setWordWrap(wraps);
        label->setMinimumWidth(wraps ? room : 0);
        label->setMaximumWidth(wraps ? room : QWIDGETSIZE_MAX);
        label->setMinimumHeight(wraps ? label->heightForWidth(room) : 0);
        return std::min(width, room);
    };
    const bool mandatory = model_.found() && model_.found()->mandatory;
    const int available = lineWidth(available_);
    const int text = std::max(available, mandatory ? lineWidth(mandatory_) : 0);
    const int oneRow = margins.left() + iconSize + itemSpacing + text + itemSpacing +
                       buttons_->sizeHint().width() + margins.right();
    const bool wrap = oneRow > maximumWidth();
    if (wrap == wrapped_) return;
    wrapped_ = wrap;
    grid_->removeItem(buttons_);
    if (wrap)
        grid_->addLayout(buttons_, 1, 1, 1, 2, Qt::AlignRight);
    else
        grid_->addLayout(buttons_, 0, 2, Qt::AlignVCenter);
}

void UpdateBanner::applyVisibility() {
    // Without a parent, showing would make the banner a window of its own: it waits for the
    // layout that takes it in.
    if (parentWidget() || !offered()) setVisible(offered());
}

void UpdateBanner::refreshNotes() {
    const bool wanted = offered() && model_.showingNotes();
    if (wanted && !notes_) {
        notes_ = new UpdateNotes(
            *model_.found(), [this] { model_.setShowingNotes(false); }, this);
        connect(notes_, &QDialog::finished, notes_, &QObject::deleteLater);
        notes_->open();
    } else if (!wanted && notes_) {
        UpdateNotes* open = notes_;
        notes_ = nullptr;
        // Closed by the person, it has told the model already; closed from here, it does now.
        if (open->isVisible()) open->reject();
    }
}

bool UpdateBanner::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange) applyVisibility();
    // A new widest may call for the other arrangement.
    if (event->type() == QEvent::LayoutRequest) arrange();
    return QWidget::event(event);
}

void UpdateBanner::setFocusInside(bool inside) {
    updateNow_->setDefault(inside);
}

void UpdateBanner::pressDefault() {
    if (updateNow_->isEnabled()) updateNow_->click();
}

void UpdateBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), background());
    painter.fillRect(QRect(0, height() - 1, width(), 1), separatorColour());
}
