// The headless backup modes: "--backup-run VOLUME DEST [--verify]", "--backup-check FOLDER"
// and "--backup-restore FOLDER VOLUME". Each prints its report to standard output and returns the
// exit status; nothing of the windowed application is created. They expect a running
// QCoreApplication.
#pragma once

#include "drives/PvVolume.h"

#include <QString>

namespace HeadlessBackup {

// One backup run; 1 when the run could not take place or a file could not be vouched for.
int run(const QString& volumeRoot, const QString& destination, bool verify);
// A report on a destination folder; always 0.
int check(const QString& folder);
// Puts the backup in folder back onto the drive at volumeRoot; 1 when a file of it is not on
// the drive afterwards (a drive file kept as it was counts as there).
int restore(const QString& folder, const QString& volumeRoot);

// The volume record of a root given on the command line: its name is the last component of
// its resolved absolute path (so ".", ".." and trailing slashes name the folder itself).
PvVolume volumeAt(const QString& root);

} // namespace HeadlessBackup
