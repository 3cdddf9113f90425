// One document's snapshot history on one drive, opened for one operation of the history model
// and released at once. Also the operations that need no open history: listing the documents
// that have one, reading the live document, and comparing two texts.
//
// Main thread only: diff() uses the core's single shared work area.
#pragma once

#include "drives/PvError.h"
#include "history/DiffRow.h"
#include "history/DocVersion.h"
#include "pv_core.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class History {
public:
    // Opens ROOT/.pvv/DOC. On failure returns null; error is noHistory for a missing or
    // unreadable log and for any code the application has no name for.
    static std::unique_ptr<History> open(const QString& root, const QString& doc, PvError& error);

    // In log order, oldest first, as the log stood when opened; made afresh on each call, so an
    // open that only reads a version never copies 300,000 of them.
    QList<DocVersion> versions() const;

    // The text of the version with this id; empty when it cannot be read.
    QString read(int32_t version) const;

    // Puts the version back as the live document, recorded as a new version stamped with the
    // local time. versions() is not refreshed: open the history again to see it.
    PvError revert(int32_t to) const;

    // Names of the documents on the drive that have a history, in the core's order.
    static QStringList documents(const QString& root);
    // The document as it is on the drive now; empty when it cannot be read.
    static QString liveDocument(const QString& root, const QString& doc);
    // Rows turning a into b; empty when the texts are too large for the core to compare.
    static QList<DiffRow> diff(const QString& a, const QString& b);

    // Texts of more than this many bytes read as empty.
    static constexpr int32_t maxTextBytes = 4 * 1024 * 1024;

private:
    struct Close {
        void operator()(pv_history* history) const { pv_history_close(history); }
    };

    explicit History(pv_history* handle);

    std::unique_ptr<pv_history, Close> handle_;
};
