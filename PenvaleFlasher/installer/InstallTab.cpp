#include "installer/InstallTab.h"

#include "installer/FlashModel.h"
#include "widgets/FittedLabel.h"
#include "widgets/FittedPicker.h"
#include "widgets/Style.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

constexpr int rowSpacing = 14;    // between the rows of the tab
constexpr int driveSpacing = 6;   // between the drive label and its row
constexpr int choiceSpacing = 16; // between the two group boxes
constexpr int pickerPadding = 4;  // inside each group box
constexpr int notesHeight = 84;   // room for both notes, however long the one chosen
constexpr int installLabel = 64;  // the narrowest the Install label may be

// A titled box holding a segmented picker: one checkable button per label, side by side, exactly
// one checked; the box's title is the picker's only label.
QButtonGroup* segmentedPicker(QGroupBox* box, const QStringList& labels) {
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(pickerPadding, pickerPadding, pickerPadding, pickerPadding);
    row->setSpacing(0);
    auto* group = new QButtonGroup(box);
    group->setExclusive(true);
    for (int i = 0; i < labels.size(); i++) {
        QPushButton* segment = Style::button(labels[i], box);
        segment->setCheckable(true);
        segment->setAutoDefault(true);
        group->addButton(segment, i);
        row->addWidget(segment);
    }
    row->addStretch(1);
    return group;
}

// Megabytes of 2^20 bytes, as the status line counts them; one decimal while that matters.
QString speedText(double perSecond) {
    if (perSecond < 1048576) return InstallTab::tr("%1 KB/s").arg(perSecond / 1024, 0, 'f', 0);
    const double megabytes = perSecond / 1048576;
    return InstallTab::tr("%1 MB/s").arg(megabytes, 0, 'f', megabytes < 100 ? 1 : 0);
}

// The notes wrap in a box of a fixed height that the column makes as wide as itself: the layout
// takes them at that size. A word-wrapped QLabel lays its whole text out several times to find
// the size it would like, at each change of the text and at every pass of the tab's layout.
class FixedNotes : public QLabel {
public:
    using QLabel::QLabel;
    QSize sizeHint() const override { return minimumSizeHint(); }
    QSize minimumSizeHint() const override { return {0, minimumHeight()}; }
    bool hasHeightForWidth() const override { return false; }
};

void check(QButtonGroup* group, int id) {
    const QSignalBlocker quiet(group);
    if (QAbstractButton* button = group->button(id)) button->setChecked(true);
}

} // namespace

// The progress bar, in fine steps so that every report of a large drive moves it. While a write
// runs it glides to each new value over about the writer's report interval, so the bar moves
// many times a second instead of jumping four times; going back (the read-back starting from 0)
// and the outcome are shown at once.
class InstallTab::ProgressBar : public QProgressBar {
public:
    static constexpr int steps = 10000;
    static constexpr int glideMs = 250;

    explicit ProgressBar(QWidget* parent)
        : QProgressBar(parent) {
        setRange(0, steps);
        setValue(0);
        setTextVisible(true);
        glide_.setDuration(glideMs);
        connect(&glide_, &QVariantAnimation::valueChanged, this,
                [this](const QVariant& value) { setValue(value.toInt()); });
    }

    // How the bar reaches a new value: at once, or gliding to it while a write runs.
    enum class Motion { jump, glide };

    void follow(double progress, Motion motion) {
        const bool glide = motion == Motion::glide;
        const int target = int(std::lround(std::clamp(progress, 0.0, 1.0) * steps));
        const bool gliding = glide_.state() == QAbstractAnimation::Running;
        if (target == target_ && (glide || !gliding)) return;
        target_ = target;
        glide_.stop();
        if (!glide || target <= value()) {
            setValue(target);
            return;
        }
        glide_.setStartValue(value());
        glide_.setEndValue(target);
        glide_.start();
    }

private:
    QVariantAnimation glide_;
    int target_ = 0;
};

InstallTab::InstallTab(FlashModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model) {
    QVBoxLayout* column = Style::tabColumn(this, titleText());
    column->setSpacing(rowSpacing);
    column->addLayout(makeDriveSection());
    column->addLayout(makeChoices());

    notes_ = new FixedNotes(this);
    notes_->setObjectName(u"notes"_s);
    notes_->setTextFormat(Qt::PlainText);
    notes_->setFont(Style::font(12));
    notes_->setWordWrap(true);
    notes_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    notes_->setFixedHeight(notesHeight);
    Style::setDarkTextColour(notes_, Style::sRGB(0.3, 0.3, 0.3));
    column->addWidget(notes_);

    QLabel* warning = Style::label(warningText(), this);
    Style::setWarningColour(warning);
    column->addWidget(warning);

    bar_ = new ProgressBar(this);
    bar_->setAccessibleName(tr("Progress"));
    column->addWidget(bar_);
    column->addLayout(makeInstallRow());
    column->addStretch(1);
    wire();
}

QLayout* InstallTab::makeDriveSection() {
    auto* driveSection = new QVBoxLayout;
    driveSection->setSpacing(driveSpacing);
    picker_ = new FittedPicker(this);
    picker_->setAccessibleName(tr("Target USB drive"));
    QLabel* driveLabel = Style::fieldLabel(tr("Target USB drive:"),
                                           tr("d", "mnemonic of Target USB drive:"), picker_, this);
    showAll_ = Style::button(QString(), this);
    showAll_->setObjectName(u"showAll"_s);
    refresh_ = Style::button(tr("Refresh"), this);
    auto* driveRow = new QHBoxLayout;
    driveRow->setSpacing(Style::spacing);
    driveRow->addWidget(picker_, 1);
    driveRow->addWidget(showAll_);
    driveRow->addWidget(refresh_);
    driveSection->addWidget(driveLabel);
    driveSection->addLayout(driveRow);
    return driveSection;
}

QLayout* InstallTab::makeChoices() {
    auto* choices = new QHBoxLayout;
    choices->setSpacing(choiceSpacing);
    bootBox_ = new QGroupBox(tr("Boot mode"), this);
    bootBox_->setAccessibleName(tr("Boot mode"));
    QStringList bootLabels;
    for (BootMode mode : BootModes::all()) bootLabels << BootModes::label(mode);
    boot_ = segmentedPicker(bootBox_, bootLabels);
    fsBox_ = new QGroupBox(tr("Filesystem"), this);
    fsBox_->setAccessibleName(tr("Filesystem"));
    QStringList fsLabels;
    for (FSChoice fs : FSChoices::all()) fsLabels << FSChoices::label(fs);
    fs_ = segmentedPicker(fsBox_, fsLabels);
    choices->addWidget(bootBox_);
    choices->addWidget(fsBox_);
    choices->addStretch(1);
    return choices;
}

QLayout* InstallTab::makeInstallRow() {
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(Style::spacing);
    status_ = new FittedLabel(FittedLabel::Fit::end, this);
    status_->setObjectName(u"status"_s);
    status_->setFont(Style::statusFont());
    Style::makeSecondary(status_);
    install_ = Style::button(tr("Install"), this);
    install_->setDefault(true);
    install_->setMinimumWidth(installLabel + 2 * install_->style()->pixelMetric(
                                                     QStyle::PM_ButtonMargin, nullptr, install_));
    bottom->addWidget(status_, 1);
    bottom->addWidget(install_);
    return bottom;
}

void InstallTab::wire() {
    // A focused button answers Return itself; Return anywhere else means Install.
    for (QPushButton* other : {showAll_, refresh_}) other->setAutoDefault(true);
    Style::tabOrder({picker_, showAll_, refresh_, boot_->button(0)});
    Style::tabOrder({fs_->buttons().last(), install_});

    // Only a person's choice: activated is not emitted when the entries are set from the model.
    connect(picker_, &QComboBox::activated, this, &InstallTab::picked);
    connect(showAll_, &QPushButton::clicked, this, &InstallTab::toggleShowAll);
    connect(refresh_, &QPushButton::clicked, this, [this] { model_.refresh(); });
    connect(boot_, &QButtonGroup::idClicked, this,
            [this](int id) { model_.setBoot(BootModes::all().value(id)); });
    connect(fs_, &QButtonGroup::idClicked, this,
            [this](int id) { model_.setFs(FSChoices::all().value(id)); });
    connect(install_, &QPushButton::clicked, this, [this] {
        if (!model_.busy()) model_.flash();
    });
    connect(&model_, &ObservableModel::changed, this, &InstallTab::refresh);
    refresh();
}

QString InstallTab::paceText(const Pace& pace) {
    const QString speed = speedText(pace.bytesPerSecond);
    // A guess beyond a few days (a stalled drive, a writer's absurd total) helps nobody.
    const double left = pace.secondsLeft.value_or(-1);
    if (!(left >= 0 && left < 100 * 3600)) return speed;
    if (left < 60) return tr("%1 · less than a minute left").arg(speed);
    const qint64 minutes = std::llround(left / 60);
    if (minutes < 60) return tr("%1 · about %2 min left").arg(speed, QString::number(minutes));
    return tr("%1 · about %2 h %3 min left")
        .arg(speed, QString::number(minutes / 60), QString::number(minutes % 60));
}

void InstallTab::refresh() {
    const bool busy = model_.busy();
    refreshPicker();

    const bool offerShowAll = model_.showAll() || model_.hiddenCount() >= 1;
    const QString showAllText =
        model_.showAll() ? tr("Hide empty") : tr("Show all (%1)").arg(model_.hiddenCount());
    showAll_->setText(showAllText);
    showAll_->setAccessibleName(showAllText);
    showAll_->setVisible(offerShowAll);

    check(boot_, int(BootModes::all().indexOf(model_.boot())));
    check(fs_, int(FSChoices::all().indexOf(model_.fs())));
    notes_->setText(model_.notes());

    bar_->follow(model_.progress(), busy ? ProgressBar::Motion::glide : ProgressBar::Motion::jump);
    const std::optional<Pace>& pace = model_.pace();
    const QString paced = busy && pace ? paceText(*pace) : QString();
    bar_->setFormat(paced.isEmpty() ? u"%p%"_s : u"%p% · "_s + paced);
    bar_->setToolTip(paced);
    status_->setWhole(model_.status());

    for (QWidget* control :
         std::initializer_list<QWidget*>{picker_, showAll_, refresh_, bootBox_, fsBox_})
        control->setEnabled(!busy);
    install_->setEnabled(!busy && model_.selectedDrive().has_value());
}

void InstallTab::refreshPicker() {
    QList<FittedPicker::Entry> entries;
    for (const USBDrive& drive : model_.drives()) {
        // A long name gives way; the size and id, which tell two drives apart, stay.
        const QString line = drive.displayLine();
        entries.append({line, line.mid(drive.model.size()), drive.id});
    }
    if (entries.isEmpty()) entries.append({noDrivesText(), QString(), QString()});
    // No entry shows for a selection that is not listed: the picker never claims a drive
    // Install would not write.
    const std::optional<QString>& selection = model_.selection();
    const int chosen = model_.drives().isEmpty() ? 0
                       : selection               ? FittedPicker::indexOf(entries, *selection)
                                                 : -1;
    picker_->setEntries(entries, chosen);
}

void InstallTab::picked(int index) {
    const QString id = picker_->itemData(index).toString();
    if (id.isEmpty()) return; // "No USB drives found" stands for no selection
    model_.setSelection(id);
}

void InstallTab::toggleShowAll() {
    model_.setShowAll(!model_.showAll());
    model_.applyFilter();
}

void InstallTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A window coming back from the taskbar is not the tab being shown; and a write in progress
    // keeps its drive list and its status line.
    if (event->spontaneous() || model_.busy()) return;
    if (painted_)
        model_.refresh();
    else
        scanAfterPaint_ = true;
}

void InstallTab::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    painted_ = true;
    if (!std::exchange(scanAfterPaint_, false)) return;
    // After this frame has reached the screen.
    QTimer::singleShot(0, this, [this] {
        if (!model_.busy()) model_.refresh();
    });
}

void InstallTab::keyPressEvent(QKeyEvent* event) {
    if (!Style::clickOnReturn(event, install_)) QWidget::keyPressEvent(event);
}
