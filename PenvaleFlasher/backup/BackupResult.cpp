/*
 * Turns the counts of a finished backup run into one line of text. An error replaces everything
 * else; otherwise a main sentence on what was copied comes first, and a second on repairs or
 * re-checks may follow.
 */
#include "backup/BackupResult.h"

#include <QCoreApplication>

namespace {

struct Texts {
    Q_DECLARE_TR_FUNCTIONS(BackupResult)
};

QString copiedText(int copied, const QString& bytes) {
    return (copied == 1 ? Texts::tr("Copied 1 file (%1), each one verified.")
                        : Texts::tr("Copied %n files (%1), each one verified.", nullptr, copied))
        .arg(bytes);
}

// Built from two separately translated parts, because one tr() call takes a single count for %n
// and this sentence has two.
QString nothingCopiedText(int skipped, int failures) {
    const QString checked = skipped == 1 ? Texts::tr("1 file checked")
                                         : Texts::tr("%n files checked", nullptr, skipped);
    const QString doubtful =
        failures == 1 ? Texts::tr("1 file") : Texts::tr("%n files", nullptr, failures);
    return Texts::tr("Nothing copied (%1); %2 could not be vouched for.").arg(checked, doubtful);
}

QString upToDateText(int skipped) {
    return skipped == 1 ? Texts::tr("Already up to date (1 file checked).")
                        : Texts::tr("Already up to date (%n files checked).", nullptr, skipped);
}

} // namespace

QString BackupResult::summary() const {
    if (error) return Texts::tr("Backup failed: %1").arg(*error);

    const auto failures = int(failed.size());
    // Nothing copied is only "up to date" when every file was vouched for.
    QString text = copied > 0     ? copiedText(copied, human(bytes))
                   : failures > 0 ? nothingCopiedText(skipped, failures)
                                  : upToDateText(skipped);
    // Repairs take precedence: with 2 repaired and 20 verified, only the 2 are mentioned.
    if (repaired >= 1) {
        text += QStringLiteral("  ") +
                (repaired == 1
                     ? Texts::tr("Put back 1 damaged or missing copy.")
                     : Texts::tr("Put back %n damaged or missing copies.", nullptr, repaired));
    } else if (verified >= 1) {
        text += QStringLiteral("  ") + Texts::tr("Re-checked %1, all intact.").arg(verified);
    }
    return text;
}

// Picks the largest unit that n reaches, in steps of 1024: 1024 gives "1.0 KB" and 1048576 gives
// "1.0 MB". There is no larger unit, so gigabytes appear as thousands of MB.
QString BackupResult::human(int64_t n) {
    constexpr int64_t kilobyte = 1024, megabyte = 1024 * 1024;
    // QString::number formats in the C locale, so the separator is a point everywhere.
    if (n < kilobyte) return Texts::tr("%1 bytes").arg(QString::number(n));
    // Converted to double before dividing, as integer division would lose the decimal: 1572864
    // bytes give 1.5, not 1.
    if (n >= megabyte) return Texts::tr("%1 MB").arg(QString::number(double(n) / megabyte, 'f', 1));
    return Texts::tr("%1 KB").arg(QString::number(double(n) / kilobyte, 'f', 1));
}
