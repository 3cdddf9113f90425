// One version in a document's snapshot history, copied out of the core's log entry.
#pragma once

#include <QChar>
#include <QString>

#include <cstdint>

struct DocVersion {
    int32_t id = 0;
    int32_t parent = 0; // 0 when none
    QChar kind;         // 't' saved point (and restores), 'x' changed elsewhere, else automatic
    uint32_t length = 0;
    QString file; // the version file inside the document's history folder
    QString when;
    QString tag; // empty when the log line has none

    bool operator==(const DocVersion&) const = default;
};
