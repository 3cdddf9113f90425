/*
 * Builds the tab's widgets once and from then on refills them from the model. The constructor lays
 * out the sections and calls wire() last, which connects the signals and runs the first refresh().
 * After that, buttons, picks and showing the tab call into the model, and its changed signal
 * brings figures, days and status back through refresh(). Values and labels meet by position
 * alone, so figureValues() and figureLabels() must keep the same order and length.
 */
#include "stats/StatsTab.h"

#include "stats/Heatmap.h"
#include "stats/StatsModel.h"
#include "widgets/DrivePicker.h"
#include "widgets/DriveRow.h"
#include "widgets/Style.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int columnGap = 24;
constexpr int rowGap = 4;

// The figures' values, in the order of figureLabels().
QList<QString> figureValues(const pv_summary& s) {
    return {
        QString::number(s.sessions),        StatsTab::duration(s.write_secs),
        StatsTab::duration(s.longest_secs), QString::number(s.words),
        QString::number(s.chars),           QString::number(s.pages),
        QString::number(s.saves),           QString::number(s.days_written),
        StatsTab::streak(s.streak_cur),     StatsTab::streak(s.streak_best),
    };
}

} // namespace

QList<QString> StatsTab::figureLabels() {
    // QT_TR_NOOP only marks the texts for translation; tr() below looks them up at each call, so
    // the static array does not fix the language.
    static const char* const sources[] = {
        QT_TR_NOOP("Writing sessions"), QT_TR_NOOP("Time writing"),
        QT_TR_NOOP("Longest session"),  QT_TR_NOOP("Words typed"),
        QT_TR_NOOP("Characters typed"), QT_TR_NOOP("Pages written"),
        QT_TR_NOOP("Documents saved"),  QT_TR_NOOP("Days written on"),
        QT_TR_NOOP("Current streak"),   QT_TR_NOOP("Best streak"),
    };
    QList<QString> labels;
    for (const char* source : sources) labels.append(tr(source));
    return labels;
}

StatsTab::StatsTab(StatsModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model) {
    QVBoxLayout* column = Style::tabColumn(this, titleText());
    auto* drive = new DriveRow(model_.drives(), this);
    picker_ = drive->picker();
    refreshButton_ = drive->refresh();
    column->addLayout(drive);
    column->addWidget(makeFigures());
    heatmap_ = new Heatmap(this);
    column->addWidget(heatmap_);
    column->addStretch(1);
    column->addLayout(makePublishRow());
    // Last, because the refresh() it ends with uses the figures, heatmap, status and button made
    // above.
    wire();
}

QWidget* StatsTab::makeFigures() {
    figures_ = new QWidget(this);
    figures_->setObjectName(u"figures"_s);
    auto* grid = new QGridLayout(figures_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(columnGap);
    grid->setVerticalSpacing(rowGap);
    const QList<QString>& labels = figureLabels();
    for (int row = 0; row < labels.size(); row++) {
        auto* label = new QLabel(labels[row], figures_);
        Style::makeSecondary(label);
        QLabel* value = Style::label(QString(), figures_);
        // Found by its row's label; read after it.
        value->setObjectName(labels[row]);
        grid->addWidget(label, row, 0, Qt::AlignLeft);
        grid->addWidget(value, row, 1, Qt::AlignLeft);
        values_.append(value);
    }
    // The empty third column takes the spare width, which keeps the values close to their labels.
    grid->setColumnStretch(2, 1);
    return figures_;
}

QLayout* StatsTab::makePublishRow() {
    auto* row = new QHBoxLayout;
    status_ = Style::statusLabel(this);
    status_->setObjectName(u"status"_s);
    publishButton_ = Style::button(tr("Publish"), this);
    row->addWidget(status_, 1);
    row->addSpacing(Style::spacing);
    row->addWidget(publishButton_);
    return row;
}

void StatsTab::wire() {
    Style::tabOrder({picker_, refreshButton_, heatmap_, publishButton_});

    connect(&model_, &ObservableModel::changed, this, &StatsTab::refresh);
    connect(refreshButton_, &QPushButton::clicked, &model_, &StatsModel::rescan);
    // A rescan loads by itself; only a person's pick needs a load of its own.
    connect(picker_, &DrivePicker::chosen, &model_, &StatsModel::load);
    connect(publishButton_, &QPushButton::clicked, this, &StatsTab::publish);
    // The model may have been filled before the tab existed, and no signal would tell of that.
    refresh();
}

// At most two units, rounded down: 3725 seconds leaves 125 after the hour and gives "1h 2m", while
// 125 alone gives "2m 5s".
QString StatsTab::duration(uint32_t seconds) {
    if (seconds >= 3600) return tr("%1h %2m").arg(seconds / 3600).arg(seconds % 3600 / 60);
    if (seconds >= 60) return tr("%1m %2s").arg(seconds / 60).arg(seconds % 60);
    return tr("%1s").arg(seconds);
}

QString StatsTab::streak(uint32_t days) {
    return days == 1 ? tr("1 day") : tr("%n days", nullptr, int(days));
}

void StatsTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A window brought back from the taskbar is not the tab coming into view: the person's pick
    // stays.
    if (!event->spontaneous()) model_.rescan();
}

void StatsTab::refresh() {
    const std::optional<pv_summary>& summary = model_.summary();
    figures_->setVisible(summary.has_value());
    heatmap_->setVisible(summary.has_value());
    if (summary) {
        const QList<QString> texts = figureValues(*summary);
        // texts needs at least as many entries as values_, which has one per label; a label added
        // without a value would index past the end.
        for (qsizetype i = 0; i < values_.size(); i++) values_[i]->setText(texts[i]);
    }
    // Passed on even while hidden, so the heatmap does not keep the days of an earlier drive.
    heatmap_->setDays(model_.days());
    status_->setText(model_.status());
    // Publishing needs a loaded drive, and a running publication blocks a second one from this
    // button.
    publishButton_->setEnabled(summary.has_value() && !model_.busy());
}

void StatsTab::publish() {
    // The coroutine runs on by itself once started and checks that the model is still there
    // after each wait, so the task handle need not be kept.
    model_.publish();
}
