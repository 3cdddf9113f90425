// The state behind the History tab: the drive looked at, its documents with a history, the
// versions of the chosen one, and the chosen version shown as text or compared with the
// document on the drive now. Everything runs synchronously on the main thread and is read
// afresh from the drive each time.
#pragma once

#include "history/DiffLine.h"
#include "history/DocVersion.h"
#include "models/DriveChoice.h"
#include "models/ObservableModel.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

class History;

class HistoryModel : public ObservableModel {
    Q_OBJECT

public:
    explicit HistoryModel(QObject* parent = nullptr);

    // The drives found and the one looked at; its changes are announced as the model's own.
    DriveChoice& drives() { return drives_; }
    const DriveChoice& drives() const { return drives_; }

    const QStringList& documents() const { return documents_; }
    void setDocuments(QStringList value) { assign(documents_, std::move(value)); }

    const std::optional<QString>& document() const { return document_; }
    void setDocument(std::optional<QString> value) { assign(document_, std::move(value)); }

    // Newest first.
    const QList<DocVersion>& versions() const { return versions_; }
    void setVersions(QList<DocVersion> value) { assign(versions_, std::move(value)); }

    // Id of the chosen version.
    const std::optional<int32_t>& selected() const { return selected_; }
    void setSelected(std::optional<int32_t> value) { assign(selected_, value); }

    // The chosen version's full text, in the plain view.
    const QString& text() const { return text_; }
    void setText(QString value) { assign(text_, std::move(value)); }

    // The comparison with the document now, one entry per shown line.
    const QList<DiffLine>& diffLines() const { return diffLines_; }
    void setDiffLines(QList<DiffLine> value) { assign(diffLines_, std::move(value)); }

    // Why the pane shows nothing for the chosen version, when it cannot show it; else empty.
    const QString& paneNote() const { return paneNote_; }
    void setPaneNote(QString value) { assign(paneNote_, std::move(value)); }

    bool showingDiff() const { return showingDiff_; }
    void setShowingDiff(bool value) { assign(showingDiff_, value); }

    const QString& status() const { return status_; }
    void setStatus(QString value) { assign(status_, std::move(value)); }

    // Finds the drives and looks at the first; while the choice is pinned it leaves placed
    // content alone (screenshot mode).
    void rescan();
    // Lists the documents with a history on the chosen drive and chooses the first.
    void loadDocuments();
    // Lists the chosen document's versions and shows the newest.
    void loadVersions();
    // Shows the chosen version as plain text, or compared with the document now.
    // What the pane shows of the chosen version.
    enum class Pane { text, comparison };
    void showSelected(Pane pane);
    // Puts the chosen version back on the drive, as a new version.
    void revert();

    static QString tooLongText() {
        return tr("This version is longer than 4 MiB, too long to show or compare here.");
    }
    static QString noHistoryText() {
        return tr("No snapshot history on this drive yet. Save a named document on the deck and it "
                  "will start keeping one.");
    }

private:
    // Shows the chosen version as read from history, opened by the caller; none: nothing shown.
    void showSelectedOf(const History* history, Pane pane);
    int showComparison(const QString& old, const QString& now);

    DriveChoice drives_;
    QStringList documents_;
    std::optional<QString> document_;
    QList<DocVersion> versions_;
    std::optional<int32_t> selected_;
    QString text_;
    QList<DiffLine> diffLines_;
    QString paneNote_;
    bool showingDiff_ = false;
    QString status_ = DriveChoice::plugInText();
};
