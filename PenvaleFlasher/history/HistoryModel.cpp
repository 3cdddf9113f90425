#include "history/HistoryModel.h"

#include "history/History.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Lines as shown: CR LF ends a line like LF, and a trailing newline leaves a last empty line.
QStringList displayLines(QString text) {
    return text.replace(u"\r\n"_s, u"\n"_s).split(u'\n');
}

QString lineAt(const QStringList& lines, int32_t index) {
    return index >= 0 && index < lines.size() ? lines[index] : QString();
}

QString withoutCR(QString text) {
    return text.replace(u"\r\n"_s, u"\n"_s);
}

} // namespace

HistoryModel::HistoryModel(QObject* parent)
    : ObservableModel(parent) {
    connect(&drives_, &DriveChoice::changed, this, &HistoryModel::changed);
}

void HistoryModel::rescan() {
    if (drives_.rescan()) loadDocuments();
}

void HistoryModel::loadDocuments() {
    const std::optional<QString>& root = drives_.root();
    setDocuments(root ? History::documents(*root) : QStringList());
    setDocument(documents_.isEmpty() ? std::nullopt : std::optional(documents_.constFirst()));
    loadVersions();
    if (documents_.isEmpty()) setStatus(noHistoryText());
}

void HistoryModel::loadVersions() {
    setVersions({});
    setText({});
    setDiffLines({});
    const std::optional<QString>& root = drives_.root();
    if (!root || !document_) return;

    PvError error = PvError::ok;
    const std::unique_ptr<History> history = History::open(*root, *document_, error);
    if (!history) {
        setStatus(coreText(error));
        return;
    }
    QList<DocVersion> newestFirst = history->versions(); // a list of its own: reversed in place
    std::reverse(newestFirst.begin(), newestFirst.end());
    setVersions(std::move(newestFirst));
    setSelected(versions_.isEmpty() ? std::nullopt : std::optional(versions_.constFirst().id));
    setStatus(versions_.size() == 1 ? tr("1 version.")
                                    : tr("%n versions.", nullptr, int(versions_.size())));
    // The newest is read from the log just read, not from a second reading of it.
    showSelectedOf(history.get(), Pane::text);
}

void HistoryModel::showSelected(Pane pane) {
    const std::optional<QString>& root = drives_.root();
    PvError error = PvError::ok;
    const std::unique_ptr<History> history =
        root && document_ && selected_ ? History::open(*root, *document_, error) : nullptr;
    showSelectedOf(history.get(), pane);
}

void HistoryModel::showSelectedOf(const History* history, Pane pane) {
    setShowingDiff(pane == Pane::comparison);
    setDiffLines({});
    setText({});
    setPaneNote({});
    if (!history || !selected_) return;
    // The core reads no text past its limit: such a version would show as empty, or compare as
    // if it were.
    const auto chosen = std::find_if(versions_.begin(), versions_.end(),
                                     [&](const DocVersion& v) { return v.id == *selected_; });
    if (chosen != versions_.end() && chosen->length > uint32_t(History::maxTextBytes)) {
        setPaneNote(tooLongText());
        setStatus(tooLongText());
        return;
    }
    const QString old = history->read(*selected_);
    if (pane == Pane::text) {
        setText(old);
        return;
    }
    const QString now = History::liveDocument(*drives_.root(), *document_);
    const int differing = showComparison(old, now);
    if (differing > 0) {
        setStatus(differing == 1 ? tr("1 line differ from the document on the drive now.")
                                 : tr("%n lines differ from the document on the drive now.",
                                      nullptr, int(differing)));
    } else if (diffLines_.isEmpty() && withoutCR(old) != withoutCR(now)) {
        // The core compares texts only up to a size; different texts it could not compare must
        // not be called identical.
        setStatus(tr("This version and the document on the drive now are too long to compare."));
    } else {
        setStatus(tr("This version is identical to the document on the drive now."));
    }
}

// Fills diffLines from the comparison of old (A) with now (B); returns the differing lines,
// a changed line counting once.
int HistoryModel::showComparison(const QString& old, const QString& now) {
    const QStringList oldLines = displayLines(old);
    const QStringList nowLines = displayLines(now);
    QList<DiffLine> lines;
    int differing = 0;
    for (const DiffRow& row : History::diff(old, now)) {
        const QString removed = u"- "_s + lineAt(oldLines, row.aLine);
        const QString added = u"+ "_s + lineAt(nowLines, row.bLine);
        switch (row.op) {
        case DiffOp::equal:
            lines.append({u"  "_s + lineAt(oldLines, row.aLine), DiffColours::unchanged});
            continue;
        case DiffOp::delete_:
            lines.append({removed, DiffColours::removed});
            break;
        case DiffOp::add:
            lines.append({added, DiffColours::added});
            break;
        case DiffOp::change:
            lines.append({removed, DiffColours::removed});
            lines.append({added, DiffColours::added});
            break;
        }
        ++differing;
    }
    setDiffLines(std::move(lines));
    return differing;
}

void HistoryModel::revert() {
    const std::optional<QString>& root = drives_.root();
    if (!root || !document_ || !selected_) return;
    PvError error = PvError::ok;
    PvError result = PvError::ok;
    {
        const std::unique_ptr<History> history = History::open(*root, *document_, error);
        if (!history) return;
        result = history->revert(*selected_);
    }
    loadVersions(); // the restore is the newest version now, chosen and shown
    setStatus(result == PvError::ok ? tr("Restored. Eject the drive before unplugging it.")
                                    : tr("Could not restore: %1").arg(coreText(result)));
}
