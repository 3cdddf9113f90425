/*
 * Builds the tab's widgets top to bottom, then keeps them in step with a BackupModel that holds
 * all the state. Control runs one way round: a click calls the model, the model emits changed, and
 * refresh rewrites every widget that varies, so click handlers never touch the widgets themselves.
 * The section builders run in a fixed order because later ones use members set by earlier ones,
 * and wire comes last because it uses them all. Showing the tab rescans the drives and starts the
 * model.
 */
#include "backup/BackupTab.h"

#include "backup/BackupModel.h"
#include "backup/PutBackDialog.h"
#include "widgets/DrivePicker.h"
#include "widgets/DriveRow.h"
#include "widgets/FittedLabel.h"
#include "widgets/PathLabel.h"
#include "widgets/Style.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr int copyToSpacing = 6; // between the lines of the "Copy to" block

// The label wraps, so a long explanation grows downwards instead of forcing the tab to be as wide
// as its text.
QLabel* paragraph(const QString& text, QWidget* parent) {
    QLabel* label = Style::label(text, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

BackupTab::BackupTab(BackupModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model) {
    QVBoxLayout* column = Style::tabColumn(this, tr("Back up your writing"));
    QLabel* explanation =
        paragraph(tr("Keep a copy of your writing somewhere other than the stick. Choose a folder "
                     "once and copies keep happening while this app is open."),
                  this);
    Style::makeSecondary(explanation);
    column->addWidget(explanation);

    // The row owns the creation of the picker and refresh button; the tab keeps pointers to both.
    // This has to come before makeActions and wire, which use them.
    auto* drive = new DriveRow(model_.drives(), this, DriveRow::Label::drive);
    picker_ = drive->picker();
    refreshButton_ = drive->refresh();
    column->addLayout(drive);
    column->addLayout(makeCopyTo());

    QLabel* onlyAdded =
        paragraph(tr("Copies are only ever added or updated: nothing in the folder is deleted, so "
                     "a document you lose from the stick is still in the copy. Every copy is "
                     "checked as it is made. Documents and version history travel; the drive's "
                     "keys and statistics do not."),
                  this);
    onlyAdded->setFont(Style::captionFont());
    Style::makeSecondary(onlyAdded);
    column->addWidget(onlyAdded);

    column->addLayout(makeActions());
    column->addLayout(makePutBackRow());
    makeReport(column);
    column->addStretch(1);
    wire();
}

// Returns a layout without a parent; the constructor's addLayout takes ownership of it. The
// widgets are already children of the tab.
QLayout* BackupTab::makeCopyTo() {
    auto* copyTo = new QVBoxLayout;
    copyTo->setSpacing(copyToSpacing);
    destination_ = new PathLabel(this);
    destination_->setObjectName(u"destination"_s);
    destination_->setAccessibleName(tr("Copy to"));
    // Reached with Tab too, so the path can be selected from the keyboard.
    destination_->setFocusPolicy(Qt::StrongFocus);
    // The label is handed the field it names, so destination_ has to be created first.
    QLabel* copyToLabel =
        Style::fieldLabel(tr("Copy to"), tr("c", "mnemonic of Copy to"), destination_, this);
    QLabel* settingsCaption = Style::label(tr("Copies go to a folder chosen in Settings."), this);
    settingsCaption->setFont(Style::captionFont());
    for (QLabel* label : {copyToLabel, settingsCaption}) Style::makeSecondary(label);
    copyTo->addWidget(copyToLabel);
    copyTo->addWidget(destination_);
    copyTo->addWidget(settingsCaption);
    return copyTo;
}

// Needs refreshButton_ to be set already, since its Return behaviour is settled here with that of
// the other buttons.
QLayout* BackupTab::makeActions() {
    auto* actions = new QHBoxLayout;
    actions->setSpacing(Style::spacing);
    backUp_ = Style::button(tr("Back up now"), this);
    backUp_->setDefault(true);
    check_ = Style::button(tr("Check the copies"), this);
    check_->setToolTip(verifyExplanation());
    // The tooltip needs a hovering mouse; the same words as a description reach screen readers
    // too.
    check_->setAccessibleDescription(verifyExplanation());
    open_ = Style::button(tr("Open the folder"), this);
    // A focused button answers Return itself; Return anywhere else means Back up now.
    for (QPushButton* other : {refreshButton_, check_, open_}) other->setAutoDefault(true);
    actions->addWidget(backUp_);
    actions->addWidget(check_);
    actions->addWidget(open_);
    actions->addStretch(1);
    return actions;
}

QLayout* BackupTab::makePutBackRow() {
    auto* putBackRow = new QHBoxLayout;
    putBack_ = Style::button(BackupModel::putBackText(), this);
    // Set here and not in makeActions, which runs before this button exists.
    putBack_->setAutoDefault(true);
    putBackBar_ = new QProgressBar(this);
    putBackBar_->setAccessibleName(tr("Putting back"));
    // Progress is shown in thousandths, and refresh scales to this same range; change both
    // together.
    putBackBar_->setRange(0, 1000);
    putBackRow->setSpacing(Style::spacing);
    putBackRow->addWidget(putBack_);
    // Spare width is shared 4 to 1 between bar and blank space: 500 pixels would give the bar
    // about 400. While the bar is hidden the blank space takes it all.
    putBackRow->addWidget(putBackBar_, 4);
    putBackRow->addStretch(1);
    return putBackRow;
}

void BackupTab::makeReport(QVBoxLayout* column) {
    // A report wraps at its spaces, where a word too wide for a line of its own (a folder path,
    // a file name) is shortened in the middle instead of being cut off at the edge; a run's time
    // and folder, on the lines after the first, stay on one line each.
    status_ = new FittedLabel(FittedLabel::Fit::firstLineWraps, this);
    status_->setObjectName(u"status"_s);
    status_->setFont(Style::captionFont());
    Style::makeSecondary(status_);
    column->addWidget(status_);

    warning_ = new FittedLabel(FittedLabel::Fit::wrapped, this);
    warning_->setObjectName(u"warning"_s);
    warning_->setFont(Style::captionFont());
    column->addWidget(warning_);
}

void BackupTab::wire() {
    Style::tabOrder({picker_, refreshButton_, destination_, backUp_, check_, open_, putBack_});

    // Set during construction and looked up at each click, so a replacement assigned afterwards
    // takes effect.
    chooseBackup = [this](const QList<BackupRestore::Found>& backups) {
        return PutBackDialog::choose(this, backups);
    };

    connect(refreshButton_, &QPushButton::clicked, this, [this] { model_.rescan(); });
    connect(backUp_, &QPushButton::clicked, this,
            [this] { model_.runNow(BackupModel::Run::ordinary); });
    connect(check_, &QPushButton::clicked, this,
            [this] { model_.runNow(BackupModel::Run::checkingEveryCopy); });
    connect(open_, &QPushButton::clicked, this, [this] { model_.revealFolder(); });
    connect(putBack_, &QPushButton::clicked, this, [this] {
        // The folder is read at the click, not when the button was enabled, so it may hold no
        // backups by now; then no dialog opens. A cancelled choice likewise leaves the drive
        // untouched.
        const auto backups =
            BackupRestore::backupsIn(model_.destination(), BackupRestore::Detail::counted);
        if (backups.isEmpty()) return;
        if (const std::optional<QString> folder = chooseBackup(backups)) model_.putBack(*folder);
    });
    // The picker sets the model's choice itself; nothing else follows a pick.
    connect(&model_, &ObservableModel::changed, this, &BackupTab::refresh);

    // The signal reports only later changes, so the first filling is done by hand.
    refresh();
}

// Sets everything afresh on each change, without tracking what differed, so it can be called at
// any time once all widgets exist.
void BackupTab::refresh() {
    const bool chosen = !model_.destination().isEmpty();
    destination_->setPath(chosen ? model_.destination() : BackupModel::noFolderText());

    // A run needs a drive, a folder and an idle model. Opening the folder needs only the folder,
    // so it stays possible during a run.
    const bool canRun = model_.drives().volume() && chosen && !model_.busy();
    backUp_->setEnabled(canRun);
    check_->setEnabled(canRun);
    open_->setEnabled(chosen);
    putBack_->setEnabled(model_.canPutBack());
    const auto& progress = model_.putBackProgress();
    putBackBar_->setVisible(progress.has_value());
    // Bytes set the position when any are expected: 300 of 1200 gives 250. If the total is zero
    // bytes, as with only empty files, files are counted instead: 1 of 4 also gives 250. With
    // neither, the bar stays at 0 and nothing is divided by zero.
    if (progress)
        putBackBar_->setValue(
            progress->totalBytes > 0
                ? int(1000 * progress->bytes / progress->totalBytes)
                : (progress->totalFiles > 0 ? 1000 * progress->files / progress->totalFiles : 0));

    status_->setWhole(model_.status());
    const std::optional<QString>& warning = model_.warning();
    // Without a warning the text is emptied as well as hidden, so an old one can't linger in the
    // label.
    warning_->setWhole(warning.value_or(QString()));
    warning_->setVisible(warning.has_value());
    colourWarning();
}

// Both branches set a colour, because the one label serves in turn for problems and notes and
// would otherwise keep the previous look.
void BackupTab::colourWarning() {
    if (model_.warningIsSerious())
        Style::setWarningColour(warning_);
    else
        Style::makeSecondary(warning_);
}

void BackupTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A window coming back from the taskbar is not the tab being shown.
    if (event->spontaneous()) return;
    model_.rescan();
    // Runs at every showing, not just the first, so start must tolerate being called again.
    model_.start();
}

void BackupTab::keyPressEvent(QKeyEvent* event) {
    // Keys that clickOnReturn doesn't take go on to the base class for their usual handling.
    if (!Style::clickOnReturn(event, backUp_)) QWidget::keyPressEvent(event);
}
