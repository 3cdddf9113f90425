/*
 * Turns the chosen drive into a summary, a day list and one status sentence. A rescan leads into
 * load(), which drops the old figures, opens the drive and passes control to showOpened() or
 * showFailure(). Each way through load() ends by setting the status, so no outcome goes
 * unreported.
 */
#include "stats/StatsModel.h"

#include <algorithm>

using namespace Qt::StringLiterals;

StatsModel::StatsModel(Http::Client network, QObject* parent)
    : ObservableModel(parent)
    , network_(std::move(network)) {
    connect(&drives_, &DriveChoice::changed, this, &StatsModel::changed);
}

void StatsModel::rescan() {
    if (drives_.rescan()) load();
}

void StatsModel::load() {
    // Cleared first, so a failed load never shows the previous drive's numbers.
    setSummary(std::nullopt);
    setDays({});
    if (!drives_.root()) {
        setStatus(DriveChoice::plugInText());
        return;
    }
    const QString root = *drives_.root();
    // A freshly written drive gets its key the first time it is opened here. A failure stays
    // silent: the open below reports what it finds.
    if (const std::optional<PvVolume> chosen = drives_.volume();
        chosen && !chosen->provisioned && !readOnly_)
        Drive::provision(root, Drive::Existing::keep);

    PvError error = PvError::ok;
    // The drive lives only until load() returns, so showOpened() hands its summary and days to
    // setters that take them by value.
    const std::unique_ptr<Drive> drive = Drive::open(root, error);
    if (drive) {
        showOpened(*drive);
    } else {
        showFailure(error);
    }
}

void StatsModel::showOpened(const Drive& drive) {
    const pv_summary& summary = drive.summary();
    setSummary(summary);
    setDays(drive.days());
    if (summary.both_copies_valid != 0) {
        // Source 1 with seq 42 gives "Read from stats.bak, record 42."; any other source names
        // stats.db.
        const QString file = summary.source == 1 ? u"stats.bak"_s : u"stats.db"_s;
        setStatus(tr("Read from %1, record %2.").arg(file).arg(summary.seq));
    } else {
        setStatus(tr("Recovered from the backup copy after an interrupted write."));
    }
}

void StatsModel::showFailure(PvError error) {
    switch (error) {
    case PvError::noStats:
        setStatus(tr("This drive has no statistics yet. Boot it and write something."));
        break;
    case PvError::unreadable:
        setStatus(tr("The statistics on this drive could not be read.\n\nPenvale has stopped "
                     "writing to them rather than overwrite what is there, so nothing is lost yet. "
                     "Do not delete stats.db or stats.bak."));
        break;
    // Errors without advice of their own get the general text for their code.
    default:
        setStatus(coreText(error));
        break;
    }
}
