// The Statistics tab: the chosen drive's ten lifetime figures and its recent days as a heatmap,
// with the model's status and the Publish button under them. Everything shown comes from the
// model; the tab keeps nothing of its own.
#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <cstdint>

class DrivePicker;
class Heatmap;
class QLabel;
class QLayout;
class QPushButton;
class StatsModel;

class StatsTab : public QWidget {
    Q_OBJECT

public:
    // Follows model from now on; the model must outlive the tab.
    explicit StatsTab(StatsModel& model, QWidget* parent = nullptr);

    // Seconds as "1h 2m", "2m 5s" or "59s".
    static QString duration(uint32_t seconds);
    // A streak as "1 day" or "0 days", "2 days".
    static QString streak(uint32_t days);

    static QString titleText() { return tr("Your writing"); }
    // The row labels of the figures, in their order.
    static QList<QString> figureLabels();

protected:
    // Each time the tab comes into view, the drives are looked for afresh.
    void showEvent(QShowEvent* event) override;

private:
    // The sections, top to bottom, and the wiring to the model.
    QWidget* makeFigures();
    QLayout* makePublishRow();
    void wire();

    void refresh();
    void publish();

    StatsModel& model_;
    DrivePicker* picker_ = nullptr;
    QPushButton* refreshButton_ = nullptr;
    QWidget* figures_ = nullptr;
    QList<QLabel*> values_;
    Heatmap* heatmap_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* publishButton_ = nullptr;
};
