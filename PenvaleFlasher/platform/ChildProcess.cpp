/*
 * Runs a child to its end by blocking on QProcess, which needs no event loop here; a failed start,
 * a kill and a crash each leave exitCode at -1.
 */
#include "platform/ChildProcess.h"

#include <QProcess>

namespace Platform {

ChildResult runChild(const QString& program, const QStringList& arguments,
                     const ChildOptions& options) {
    QProcess process;
    if (options.mergeErrors)
        process.setProcessChannelMode(QProcess::MergedChannels);
    else
        process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    ChildResult result;
    if (!process.waitForStarted(-1)) return result;
    result.started = true;
    if (options.input) process.write(*options.input);
    // The input is still buffered here: the channel closes once it has been written, which the
    // wait below sees to.
    process.closeWriteChannel();

    const int limit = options.timeLimit ? int(options.timeLimit->count()) : -1;
    if (!process.waitForFinished(limit)) {
        process.kill();
        // Reaps the killed child, so that what it printed before can be collected; finished stays
        // false.
        process.waitForFinished(-1);
        result.output = process.readAllStandardOutput();
        return result;
    }
    result.output = process.readAllStandardOutput();
    result.finished = process.exitStatus() == QProcess::NormalExit;
    if (result.finished) result.exitCode = process.exitCode();
    return result;
}

bool startDetached(const QString& program, const QStringList& arguments) {
    return QProcess::startDetached(program, arguments);
}

} // namespace Platform
