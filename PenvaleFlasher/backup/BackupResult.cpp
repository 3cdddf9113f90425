#include "backup/BackupResult.h"

using namespace Qt::StringLiterals;

namespace {

QString plural(int n) {
    return n == 1 ? QString() : u"s"_s;
}

} // namespace

QString BackupResult::summary() const {
    if (error) return u"Backup failed: "_s + *error;

    const auto failures = int(failed.size());
    // Nothing copied is only "up to date" when every file was vouched for.
    QString text =
        copied > 0 ? u"Copied %1 file%2 (%3), each one verified."_s.arg(copied).arg(plural(copied),
                                                                                    human(bytes))
        : failures > 0
            ? u"Nothing copied (%1 file%2 checked); %3 file%4 could not be vouched for."_s
                  .arg(skipped)
                  .arg(plural(skipped))
                  .arg(failures)
                  .arg(plural(failures))
            : u"Already up to date (%1 file%2 checked)."_s.arg(skipped).arg(plural(skipped));
    if (repaired >= 1) {
        text += u"  Put back %1 damaged or missing cop%2."_s.arg(repaired).arg(
            repaired == 1 ? u"y"_s : u"ies"_s);
    } else if (verified >= 1) {
        text += u"  Re-checked %1, all intact."_s.arg(verified);
    }
    return text;
}

QString BackupResult::human(int64_t n) {
    constexpr int64_t kilobyte = 1024, megabyte = 1024 * 1024;
    // QString::number formats in the C locale, so the separator is a point everywhere.
    if (n < kilobyte) return QString::number(n) + u" bytes"_s;
    if (n >= megabyte) return QString::number(double(n) / megabyte, 'f', 1) + u" MB"_s;
    return QString::number(double(n) / kilobyte, 'f', 1) + u" KB"_s;
}
