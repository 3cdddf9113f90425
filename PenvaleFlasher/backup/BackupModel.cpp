/*
 * Turns what the user does in the tabs into stored settings and background work, and turns the
 * results into status and warning text. A backup or a put-back raises tabRuns_ and hands a worker
 * copies of what it needs; a second callback then receives the model and the result, lowers the
 * count and shows the outcome. That count also keeps an automatic result off the display while a
 * tab run is under way. A rescan, a folder choice and the automatic switch each end with
 * rewatch(), so the automatic runs keep up with them.
 */
#include "backup/BackupModel.h"

#include "backup/Backup.h"
#include "backup/CloudSync.h"
#include "common/Settings.h"
#include "common/Text.h"
#include "common/Workers.h"
#include "platform/Reveal.h"

#include <QDateTime>
#include <QDir>
#include <QPointer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The files named in a warning; the rest are counted, so a run with many failures still fits
// the tab with its first sentence whole.
constexpr qsizetype namedFailures = 3;

// Expects at least one failure, as showResult() ensures. With five, the text gives the full count
// of 5, names the first three and ends with "and 2 more"; with three or fewer, all are named and
// the tail is left out.
QString joinedFailures(const QStringList& failed) {
    const QString named = failed.first(std::min(failed.size(), namedFailures)).join(u"; "_s);
    // tr() fills %n before arg() brings in the names, so a "%n" inside a file name stays as it is.
    const QString head =
        failed.size() == 1
            ? BackupModel::tr("One copy could not be verified: %1").arg(named)
            : BackupModel::tr("%n copies could not be verified: %1", nullptr, int(failed.size()))
                  .arg(named);
    if (failed.size() <= namedFailures) return head;
    // One arg() for both: a second would fill markers the drive's names brought into the first.
    return BackupModel::tr("%1 … and %2 more.")
        .arg(head, QString::number(failed.size() - namedFailures));
}

} // namespace

// Members are initialised in the order the header declares them, so environment_ must stay
// declared before automaticRuns_, which is built from it. The parameter cannot be used there: it
// has already been moved from.
BackupModel::BackupModel(Settings& settings, Workers& workers, Backup::Environment environment,
                         AutomaticBackup::Intervals intervals, QObject* parent)
    : ObservableModel(parent)
    , reveal(Platform::revealFolder)
    , settings_(settings)
    , workers_(workers)
    , environment_(std::move(environment))
    , automaticRuns_(settings, workers, environment_, intervals)
    , destination_(settings.backupDestination())
    , automatic_(settings.backupAutomatic()) {
    connect(&drives_, &ObservableModel::changed, this, &ObservableModel::changed);
}

void BackupModel::rescan() {
    // The drives come first because refreshStatus() picks its text by whether a volume is chosen.
    drives_.rescan();
    setServices(CloudFolders::detect(environment_.probe.home()));
    refreshStatus();
    automaticRuns_.rewatch();
}

void BackupModel::start() {
    // The automatic machinery is this model's own, so it never outlives this.
    automaticRuns_.start([this] { return drives_.volume(); },
                         [this](const BackupResult& result) {
                             // A run from the tab owns the status until its result arrives.
                             if (tabRuns_ == 0) showResult(result);
                             // Sent after showResult(), so a listener that reads the status finds
                             // the new text when it was shown.
                             Q_EMIT automaticRunEnded(result);
                         });
}

void BackupModel::choose(const QString& path) {
    setDestination(path);
    settings_.setBackupDestination(path);
    refreshStatus();
    automaticRuns_.rewatch();
}

void BackupModel::switchAutomatic(bool on) {
    setAutomatic(on);
    settings_.setBackupAutomatic(on);
    // Has to follow the store: rewatch() would otherwise go by the old switch value.
    automaticRuns_.rewatch();
}

void BackupModel::runNow(Run run) {
    const std::optional<PvVolume> chosen = drives_.volume();
    if (!chosen || destination_.isEmpty()) return;
    const bool deepVerify = run == Run::checkingEveryCopy;
    // A count rather than a flag: with two runs under way, the first result lowers it from 2 to 1
    // and busy_ stays set until the second arrives.
    ++tabRuns_;
    setBusy(true);
    setStatus(deepVerify ? checkingText() : copyingText());
    setWarning(std::nullopt);
    // The job captures copies and not the model, so a folder or drive chosen meanwhile does not
    // redirect a run already started.
    workers_.run(
        Workers::Priority::userInitiated, this,
        [volume = *chosen, folder = destination_, deepVerify, environment = environment_] {
            return Backup::run(volume, folder, deepVerify, environment);
        },
        [](BackupModel& self, const BackupResult& result) { self.tabRunEnded(result); });
}

void BackupModel::revealFolder() {
    if (destination_.isEmpty()) return;
    const std::optional<PvVolume> chosen = drives_.volume();
    const QString folder = chosen ? Backup::backupFolder(*chosen, destination_) : destination_;
    // Before the first backup the drive's folder may not exist yet, so it is created to give the
    // file manager something to open.
    QDir().mkpath(folder);
    if (reveal) reveal(folder);
}

void BackupModel::putBack(const QString& folder) {
    const std::optional<PvVolume> chosen = drives_.volume();
    if (!chosen || busy_) return;
    ++tabRuns_;
    setBusy(true);
    setWarning(std::nullopt);
    // Gives putBackProgress() a value at once, before the worker's first report.
    setPutBackProgress(BackupRestore::Progress{});
    // The progress callback runs on the worker, where the model must not be touched. It only
    // passes this pointer on to toMain(), and the pointer becomes null if the model is destroyed
    // during the restore.
    QPointer<BackupModel> self(this);
    workers_.run(
        Workers::Priority::userInitiated, this,
        [folder, root = chosen->root, self] {
            return BackupRestore::restore(folder, root, [self](const BackupRestore::Progress& p) {
                Workers::toMain(self, [p](BackupModel& m) { m.setPutBackProgress(p); });
            });
        },
        [root = chosen->root](BackupModel& m, const BackupRestore::Report& report) {
            m.putBackEnded(root, report);
        });
}

// Null clears the progress but leaves the status text alone, so the last progress line stands
// until putBackEnded() writes the report over it.
void BackupModel::setPutBackProgress(std::optional<BackupRestore::Progress> value) {
    putBackProgress_ = value;
    if (value)
        setStatus(
            tr("Putting the backup back… %1 of %2 files, %3 of %4")
                .arg(value->files)
                .arg(value->totalFiles)
                .arg(BackupResult::human(value->bytes), BackupResult::human(value->totalBytes)));
    Q_EMIT changed();
}

void BackupModel::putBackEnded(const QString& root, const BackupRestore::Report& report) {
    --tabRuns_;
    setBusy(tabRuns_ > 0);
    setPutBackProgress(std::nullopt);
    QStringList lines = report.lines();
    // The report must have at least one line, since takeFirst() needs a non-empty list. That line
    // becomes the status; the others are joined into the warning.
    setStatus(lines.takeFirst() + u'\n' + Text::abbreviatedDateTime(QDateTime::currentDateTime()));
    if (lines.isEmpty()) {
        setWarning(std::nullopt);
    } else {
        for (QString& line : lines) line = line.trimmed();
        setWarning(lines.join(u' '));
        setWarningIsSerious(!report.ok());
    }
    // Goes by the files restored, not by ok(): a put-back that failed partway has still changed
    // the drive.
    if (report.restored > 0) Q_EMIT drivePutBack(root);
}

void BackupModel::refreshStatus() {
    setBackupsFound(destination_.isEmpty() ? QList<BackupRestore::Found>{}
                                           : BackupRestore::backupsIn(destination_));
    // A missing drive is reported before a missing folder, so with neither the user is first asked
    // to plug in.
    if (!drives_.volume()) {
        setStatus(DriveChoice::plugInText());
    } else if (destination_.isEmpty()) {
        setStatus(chooseText());
    } else if (status_ == DriveChoice::plugInText() || status_ == chooseText()) {
        // Replaces only one of the two prompts. With a drive and a folder present, progress text
        // or the last result therefore survives a rescan.
        setStatus(readyText());
    }
}

void BackupModel::tabRunEnded(const BackupResult& result) {
    --tabRuns_;
    setBusy(tabRuns_ > 0);
    showResult(result);
}

void BackupModel::showResult(const BackupResult& result) {
    const std::optional<PvVolume> chosen = drives_.volume();
    QString text = result.summary() + u'\n' + Text::abbreviatedDateTime(result.when);
    if (!result.error && chosen) text += u"  -  "_s + Backup::backupFolder(*chosen, destination_);
    setStatus(text);

    // Only one warning is shown, the gravest first: failed copies, then the run's own warning,
    // then mere notes. A run with none of these clears what an earlier one left.
    if (!result.failed.isEmpty()) {
        setWarning(joinedFailures(result.failed));
        setWarningIsSerious(true);
    } else if (result.warning) {
        setWarning(result.warning);
        setWarningIsSerious(true);
    } else if (const std::optional<QString> note = warningFor(result)) {
        setWarning(note);
        setWarningIsSerious(false);
    } else {
        setWarning(std::nullopt);
    }
}

// The run's own notes, then the note after a clean run into a running sync client's folder.
std::optional<QString> BackupModel::warningFor(const BackupResult& result) const {
    QStringList notes = result.notes;
    const std::optional<PvVolume> chosen = drives_.volume();
    // A run that ended in an error gets no upload note, though its own notes are still returned.
    if (!result.error && chosen) {
        if (const std::optional<QString> service = CloudSync::uploadingService(
                environment_.probe, Backup::backupFolder(*chosen, destination_)))
            notes.append(CloudSync::uploadNote(*service));
    }
    if (notes.isEmpty()) return std::nullopt;
    return notes.join(u' ');
}
