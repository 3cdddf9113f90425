// The sentences a run adds to its result about a drive or a backup folder that is not as it
// should be. The ones every run may show are BackupResult's.
#pragma once

#include <QString>

#include <cstring>

namespace Backup::texts {

using namespace Qt::StringLiterals;

// error: a folder without any of a drive's marks (an empty mount point, the stick not in).
inline const QString notADrive = u"the folder is not a Penvale drive"_s;

// failed: a name the manifest's lines cannot hold, after the name in a readable form.
inline const QString lineBreakName =
    u" (its name holds a line break, which the list of copies cannot hold)"_s;
inline const QString undecodableName =
    u" (its name is not valid UTF-8, which the list of copies cannot hold)"_s;

// failed, in parentheses after the path: the drive file was written to while it was copied.
inline const QString changedWhileCopied =
    u"it changed on the drive while it was copied; the next run copies it again"_s;

// failed: the drive went away in the middle of the run, in place of a line per file.
inline const QString driveWentAway =
    u"The drive went away during the backup; the copies made before that are proven."_s;

// notes.
inline QString droppedEntries(qsizetype count) {
    return count == 1 ? u"The list of copies held 1 entry that named no file inside the drive "
                        u"and its backup; it was dropped from the list."_s
                      : u"The list of copies held %1 entries that named no file inside the "
                        u"drive and its backup; they were dropped from the list."_s.arg(count);
}
inline QString leftOut(int count) {
    return count == 1 ? u"Passed over 1 link, special file or other disk on the drive: only its "
                        u"own files are backed up."_s
                      : u"Passed over %1 links, special files or other disks on the drive: only "
                        u"its own files are backed up."_s.arg(count);
}
inline QString damagedKept(const QString& name) {
    return u"The list of copies could not be read, so it was kept aside as %1 and a new one "
           u"was started."_s.arg(name);
}
inline const QString damagedLeft = u"The list of copies could not be read or kept aside, so "
                                   u"it was left as it was and no new one was saved."_s;
inline QString lostLogKept(const QString& name) {
    return u"The list of lost files could not be added to, so it was kept aside as %1 and a "
           u"new one was started."_s.arg(name);
}
// a place on the way to the backup folder (DEST/Penvale, DEST/Penvale/NAME) is a link.
inline QString placeIsALink(const QString& place) {
    return place + u" is a link; the copies go only into a folder of their own there"_s;
}
// the "warning:" of the destination check, for a folder that is not there.
inline const QString noFolderYet = u"There is no folder here yet; a backup run makes it."_s;
// stdout of the headless run, while it waits for the folder's lock.
inline const QString waiting =
    u"Another backup into this folder is under way; waiting for it to finish."_s;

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
