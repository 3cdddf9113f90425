// The History tab: a drive, a document on it and one of its versions; the version's text or its
// comparison with the document on the drive now; and putting the version back once the user has
// confirmed. Everything shown comes from the HistoryModel; the tab adds the layout, the labels
// of the version kinds and the one flag of the confirmation.
#pragma once

#include "history/DiffLine.h"
#include "history/DocVersion.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

class DrivePicker;
class HistoryModel;
class QLabel;
class QLayout;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QStackedLayout;

class HistoryTab : public QWidget {
    Q_OBJECT

public:
    // Follows model from now on; the model must outlive the tab.
    explicit HistoryTab(HistoryModel& model, QWidget* parent = nullptr);

    // A row of the versions list: the time, three spaces, the kind ("saved point", "changed
    // elsewhere" or "auto"), and three spaces and the tag when the version has one.
    static QString versionLabel(const DocVersion& version);
    // A comparison line's colour as the screen draws it.
    static QColor colourOf(const LineColour& colour);

    static QString confirmTitle() { return tr("Restore a version"); }
    static QString confirmText() {
        return tr("What is on the drive now is kept as a version, so this can be undone.");
    }
    static QString putBackText() { return tr("Put this version back"); }
    static QString cancelText() { return tr("Cancel"); }

    // True while the restore confirmation is open.
    bool confirming() const { return confirming_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    class Filler;
    class Rows;

    // The sections, top to bottom, and the wiring to the model.
    QLayout* makeLists();
    QWidget* makePane();
    QLayout* makeButtons();
    void wire();

    // Sets every widget from the model without calling back into it.
    void refresh();
    void refreshDocuments();
    void refreshVersions();
    void refreshPane();
    // The row of the model's chosen version in the list shown; -1 when it has none.
    int selectedRow() const;

    void documentChosen(int row);
    void versionChosen(int row);
    // Asks before putting the chosen version back; only "Put this version back" restores.
    void confirmRestore();

    HistoryModel& model_;
    bool confirming_ = false;

    DrivePicker* picker_;
    QPushButton* refreshButton_;
    QListView* documents_;
    QListView* versions_;
    Rows* documentRows_;
    Rows* versionRows_;
    QStackedLayout* pane_;
    QPlainTextEdit* textView_;
    QPlainTextEdit* comparisonView_;
    Filler* textFill_;
    Filler* comparisonFill_;
    QPushButton* view_;
    QPushButton* compare_;
    QPushButton* putBack_;
    QLabel* status_;

    // What the lists and the two views were last filled with (shared with the model's copies),
    // so a refresh for another field neither lists 300,000 versions nor lays out a large text
    // again.
    QStringList shownDocuments_;
    QList<DocVersion> shownVersions_;
    QString shownText_;
    QList<DiffLine> shownLines_;
};
