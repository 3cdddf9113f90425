// Snapshot histories written by hand in the writing system's log format, for the cases a real
// drive rarely shows: odd kind bytes, CR LF documents, vanished version files.
#pragma once

#include "TestDrive.h"

#include <QByteArray>
#include <QList>
#include <QString>

struct LoggedVersion {
    int id;
    char kind; // a byte: 't', 'x', 'a', or anything else
    QByteArray text;
    QByteArray tag; // empty: the log line has no tag field
};

// Writes .pvv/DOC with one version file and one log line per version (oldest first, each the
// child of the one before), and the live document DOC with the given text.
inline void writeHistory(const TestDrive& drive, const QString& doc,
                         const QList<LoggedVersion>& versions, const QByteArray& live) {
    const QString folder = QStringLiteral(".pvv/") + doc + u'/';
    QByteArray log = "PVV1\tsnapshot log\n";
    int parent = 0;
    for (const LoggedVersion& v : versions) {
        const QByteArray file = QByteArray::number(v.id) + ".md";
        log += QByteArray::number(v.id) + '\t' + QByteArray::number(parent) + "\tmain\t" + v.kind +
               "\t0000000000000000\t" + QByteArray::number(v.text.size()) + '\t' + file +
               "\t2024-03-0" + QByteArray::number(v.id % 10) + " 10:00:00";
        if (!v.tag.isEmpty()) log += '\t' + v.tag;
        log += '\n';
        drive.write(folder + QString::fromUtf8(file), v.text);
        parent = v.id;
    }
    drive.write(folder + QStringLiteral("history.log"), log);
    drive.write(doc, live);
}
