#include "backup/BackupTab.h"

#include "backup/BackupModel.h"
#include "backup/PutBackDialog.h"
#include "widgets/DrivePicker.h"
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
#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

// A report that wraps at its spaces, where a word too wide for a line of its own (a folder path,
// a file name) is shortened in the middle instead of being cut off at the edge. With firstWraps
// only the first line wraps and each further one (a run's time and folder) stays on one line,
// shortened in the middle. The whole text is its accessible name, and its tooltip when something
// was shortened.
class BackupTab::ReportLabel : public FittedLabel {
public:
    enum class Lines { allWrap, firstWraps };

    explicit ReportLabel(Lines lines, QWidget* parent = nullptr)
        : FittedLabel(parent)
        , lines_(lines) {
        setWordWrap(true);
        QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

protected:
    QString fitted(const QString& whole, int width) const override {
        static const QRegularExpression blanks(u"\\s+"_s);
        const QFontMetrics metrics = fontMetrics();
        // A pixel to spare, so a line measured to fit is never wrapped by rounding.
        const int room = std::max(width - 1, 1);
        const auto shortened = [&](const QString& text) {
            return metrics.horizontalAdvance(text) <= room
                       ? text
                       : metrics.elidedText(text, Qt::ElideMiddle, room);
        };
        const auto wrapped = [&](const QString& line) {
            QString fitted;
            qsizetype at = 0;
            for (const QRegularExpressionMatch& blank : blanks.globalMatch(line)) {
                fitted += shortened(line.mid(at, blank.capturedStart() - at)) + blank.captured();
                at = blank.capturedEnd();
            }
            return fitted + shortened(line.mid(at));
        };
        QStringList shown = whole.split(u'\n');
        for (qsizetype i = 0; i < shown.size(); i++)
            shown[i] = i == 0 || lines_ == Lines::allWrap ? wrapped(shown[i]) : shortened(shown[i]);
        return shown.join(u'\n');
    }

private:
    Lines lines_;
};

namespace {

constexpr int copyToSpacing = 6; // between the lines of the "Copy to" block
constexpr int pickerWidth = 380; // the drive picker at its widest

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
    column->addWidget(explanation);

    auto* driveRow = new QHBoxLayout;
    driveRow->setSpacing(Style::spacing);
    picker_ = new DrivePicker(model_.drives(), this);
    picker_->setMaximumWidth(pickerWidth);
    QLabel* driveLabel =
        Style::fieldLabel(tr("Drive"), tr("d", "mnemonic of Drive").front(), picker_, this);
    refreshButton_ = Style::button(tr("Refresh"), this);
    driveRow->addWidget(driveLabel);
    driveRow->addWidget(picker_);
    driveRow->addWidget(refreshButton_);
    driveRow->addStretch(1);
    column->addLayout(driveRow);

    auto* copyTo = new QVBoxLayout;
    copyTo->setSpacing(copyToSpacing);
    destination_ = new PathLabel(this);
    destination_->setObjectName(u"destination"_s);
    destination_->setAccessibleName(tr("Copy to"));
    // Reached with Tab too, so the path can be selected from the keyboard.
    destination_->setFocusPolicy(Qt::StrongFocus);
    QLabel* copyToLabel = Style::fieldLabel(tr("Copy to"), tr("c", "mnemonic of Copy to").front(),
                                            destination_, this);
    QLabel* settingsCaption = Style::label(tr("Copies go to a folder chosen in Settings."), this);
    settingsCaption->setFont(Style::captionFont());
    copyTo->addWidget(copyToLabel);
    copyTo->addWidget(destination_);
    copyTo->addWidget(settingsCaption);
    column->addLayout(copyTo);

    QLabel* onlyAdded = paragraph(
        tr("Copies are only ever added or updated: nothing in the folder is deleted, so a document "
           "you lose from the stick is still in the copy. Every copy is checked as it is made. "
           "Documents and version history travel; the drive's keys and statistics do not."),
        this);
    onlyAdded->setFont(Style::captionFont());
    column->addWidget(onlyAdded);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(Style::spacing);
    backUp_ = Style::button(tr("Back up now"), this);
    backUp_->setDefault(true);
    check_ = Style::button(tr("Check the copies"), this);
    check_->setToolTip(verifyExplanation());
    check_->setAccessibleDescription(verifyExplanation());
    open_ = Style::button(tr("Open the folder"), this);
    // A focused button answers Return itself; Return anywhere else means Back up now.
    for (QPushButton* other : {refreshButton_, check_, open_}) other->setAutoDefault(true);
    actions->addWidget(backUp_);
    actions->addWidget(check_);
    actions->addWidget(open_);
    actions->addStretch(1);
    column->addLayout(actions);

    auto* putBackRow = new QHBoxLayout;
    putBack_ = Style::button(BackupModel::putBackText(), this);
    putBack_->setAutoDefault(true);
    putBackBar_ = new QProgressBar(this);
    putBackBar_->setAccessibleName(tr("Putting back"));
    putBackBar_->setRange(0, 1000);
    putBackRow->setSpacing(Style::spacing);
    putBackRow->addWidget(putBack_);
    putBackRow->addWidget(putBackBar_, 4);
    putBackRow->addStretch(1);
    column->addLayout(putBackRow);

    status_ = new ReportLabel(ReportLabel::Lines::firstWraps, this);
    status_->setObjectName(u"status"_s);
    status_->setFont(Style::captionFont());
    column->addWidget(status_);

    warning_ = new ReportLabel(ReportLabel::Lines::allWrap, this);
    warning_->setObjectName(u"warning"_s);
    warning_->setFont(Style::captionFont());
    column->addWidget(warning_);

    column->addStretch(1);

    for (QLabel* label : std::initializer_list<QLabel*>{explanation, copyToLabel, settingsCaption,
                                                        onlyAdded, status_})
        Style::makeSecondary(label);
    QWidget::setTabOrder(picker_, refreshButton_);
    QWidget::setTabOrder(refreshButton_, destination_);
    QWidget::setTabOrder(destination_, backUp_);
    QWidget::setTabOrder(backUp_, check_);
    QWidget::setTabOrder(check_, open_);
    QWidget::setTabOrder(open_, putBack_);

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
        const auto backups =
            BackupRestore::backupsIn(model_.destination(), BackupRestore::Detail::counted);
        if (backups.isEmpty()) return;
        if (const std::optional<QString> folder = chooseBackup(backups)) model_.putBack(*folder);
    });
    // The picker sets the model's choice itself; nothing else follows a pick.
    connect(&model_, &ObservableModel::changed, this, &BackupTab::refresh);

    refresh();
}

void BackupTab::refresh() {
    const bool chosen = !model_.destination().isEmpty();
    destination_->setPath(chosen ? model_.destination() : BackupModel::noFolderText());

    const bool canRun = model_.drives().volume() && chosen && !model_.busy();
    backUp_->setEnabled(canRun);
    check_->setEnabled(canRun);
    open_->setEnabled(chosen);
    putBack_->setEnabled(model_.canPutBack());
    const auto& progress = model_.putBackProgress();
    putBackBar_->setVisible(progress.has_value());
    if (progress)
        putBackBar_->setValue(
            progress->totalBytes > 0
                ? int(1000 * progress->bytes / progress->totalBytes)
                : (progress->totalFiles > 0 ? 1000 * progress->files / progress->totalFiles : 0));

    status_->setWhole(model_.status());
    const std::optional<QString>& warning = model_.warning();
    warning_->setWhole(warning.value_or(QString()));
    warning_->setVisible(warning.has_value());
    colourWarning();
}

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
    model_.start();
}

void BackupTab::keyPressEvent(QKeyEvent* event) {
    if (!Style::clickOnReturn(event, backUp_)) QWidget::keyPressEvent(event);
}
