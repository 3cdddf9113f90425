// One opened drive: its statistics copied out at once, and the core handle that holds its keys
// for the few operations that still need them. The keys live exactly as long as the object, and
// the handle never leaves it.
#pragma once

#include "drives/DayRow.h"
#include "drives/PvError.h"
#include "pv_core.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstring>
#include <memory>

// The summary is a C record without padding, so bytewise equality is value equality.
inline bool operator==(const pv_summary& a, const pv_summary& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

class Drive {
public:
    // Opens the drive at root. On failure returns null and error says why (a code the
    // application has no name for becomes io); on success error is ok.
    static std::unique_ptr<Drive> open(const QString& root, PvError& error);

    // Whether the drive key at root loads.
    static bool isDrive(const QString& root);
    // What provision does to a drive whose key loads.
    enum class Existing { keep, replace };
    // Writes a new drive key; a drive whose key loads is left alone unless existing says replace.
    static PvError provision(const QString& root, Existing existing);

    const pv_summary& summary() const { return summary_; }
    // Ascending by day, as the core keeps them.
    const QList<DayRow>& days() const { return days_; }
    // The statistics as one line of JSON, the body of an upload; empty if the core gives none.
    QString exportJSON() const;
    // The upload signature over timestamp "." body: 64 hex digits, or empty text if the core
    // refused.
    QString signUpload(const QString& timestamp, const QByteArray& body) const;

    // The drive id: 32 lower-case hex digits.
    QString id() const;
    // The upload key the server checks signatures with: 64 lower-case hex digits. Only for the
    // drive's registration; it is never shown or logged.
    QString uploadKey() const;

private:
    struct Close {
        void operator()(pv_drive* drive) const { pv_close(drive); }
    };

    explicit Drive(pv_drive* handle);

    std::unique_ptr<pv_drive, Close> handle_;
    pv_summary summary_{};
    QList<DayRow> days_;
};
