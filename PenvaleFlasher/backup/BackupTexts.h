// The sentences a run adds to its result about a drive or a backup folder that is not as it
// should be. The ones every run may show are BackupResult's.
#pragma once

#include <QCoreApplication>
#include <QString>

#include <cstring>

namespace Backup::texts {

using namespace Qt::StringLiterals;

struct Texts {
    Q_DECLARE_TR_FUNCTIONS(Backup)
};

// error: a folder without any of a drive's marks (an empty mount point, the stick not in).
inline QString notADrive() {
    return Texts::tr("the folder is not a Penvale drive");
}

// failed: a name the manifest's lines cannot hold, after the name in a readable form.
inline QString lineBreakName() {
    return Texts::tr(" (its name holds a line break, which the list of copies cannot hold)");
}
inline QString undecodableName() {
    return Texts::tr(" (its name is not valid UTF-8, which the list of copies cannot hold)");
}

// failed, in parentheses after the path: the drive file was written to while it was copied.
inline QString changedWhileCopied() {
    return Texts::tr("it changed on the drive while it was copied; the next run copies it again");
}

// failed: the drive went away in the middle of the run, in place of a line per file.
inline QString driveWentAway() {
    return Texts::tr(
        "The drive went away during the backup; the copies made before that are proven.");
}

// notes.
inline QString droppedEntries(qsizetype count) {
    return count == 1
               ? Texts::tr(
                     "The list of copies held 1 entry that named no file inside the drive and its "
                     "backup; it was dropped from the list.")
               : Texts::tr("The list of copies held %n entries that named no file inside the drive "
                           "and its backup; they were dropped from the list.",
                           nullptr, int(count));
}
inline QString leftOut(int count) {
    return count == 1
               ? Texts::tr("Passed over 1 link, special file or other disk on the drive: only its "
                           "own files are backed up.")
               : Texts::tr("Passed over %n links, special files or other disks on the drive: only "
                           "its own files are backed up.",
                           nullptr, count);
}
inline QString damagedKept(const QString& name) {
    return Texts::tr("The list of copies could not be read, so it was kept aside as %1 and a new "
                     "one was started.")
        .arg(name);
}
inline QString damagedLeft() {
    return Texts::tr("The list of copies could not be read or kept aside, so it was left as it was "
                     "and no new one was saved.");
}
inline QString lostLogKept(const QString& name) {
    return Texts::tr("The list of lost files could not be added to, so it was kept aside as %1 and "
                     "a new one was started.")
        .arg(name);
}
// a place on the way to the backup folder (DEST/Penvale, DEST/Penvale/NAME) is a link.
inline QString placeIsALink(const QString& place) {
    return Texts::tr("%1 is a link; the copies go only into a folder of their own there")
        .arg(place);
}
// the "warning:" of the destination check, for a folder that is not there.
inline QString noFolderYet() {
    return Texts::tr("There is no folder here yet; a backup run makes it.");
}
// stdout of the headless run, while it waits for the folder's lock.
inline QString waiting() {
    return Texts::tr("Another backup into this folder is under way; waiting for it to finish.");
}

// The system's reason for a failed call, as the run's messages give it.
inline QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// A name with its line breaks, tabs and other control characters written out as \n, \t, \xNN.
inline QString readable(const QString& name) {
    QString text;
    for (QChar c : name) {
        if (c == u'\n')
            text += u"\\n"_s;
        else if (c == u'\t')
            text += u"\\t"_s;
        else if (c == u'\r')
            text += u"\\r"_s;
        else if (c.unicode() < 0x20)
            text += u"\\x%1"_s.arg(c.unicode(), 2, 16, QChar(u'0'));
        else
            text += c;
    }
    return text;
}

} // namespace Backup::texts
