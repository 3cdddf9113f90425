// The self-update: the check for a newer release, its download and verification, replacing the
// installed bundle with it, and the once-a-day rule of the silent start-up check. A namespace
// without state of its own: the settings it reads and records, and the network it asks
// through, are handed in by the caller, who keeps them alive until the task ends.
#pragma once

#include "platform/Http.h"
#include "update/UpdateInfo.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>
#include <variant>

class QNetworkAccessManager;
class Settings;

namespace Updater {

// ---- The check ------------------------------------------------------------------------------

// PV_VERSION when set and not empty, else the version this build was made as, else "0.0.0".
QString currentVersion();
// PV_UPDATE_CHANNEL when set and not empty, else "stable".
QString channel();
// The system this build runs on, as the server and the signed message name it.
QString platform();

// Whether this copy was installed by the system's package manager, which alone may replace it:
// such a copy checks and shows an offer, and leaves bringing it to the system's updates.
bool updatedBySystem();
// What such a copy says of an offer.
QString systemUpdatesText(const QString& version);

// Asks the update server for a newer release. Never throws: every problem is a failed check
// with the sentence to show. Records the time of every answer that made sense as the settings'
// updateLastChecked. Main thread: network lives there; its manager is asked for only when there
// is a server to ask.
QCoro::Task<UpdateCheck> check(Settings& settings, Http::Client network);

// "--check-update" and "--fetch-update": prints the check (and, for fetch, fetches and
// verifies the release) and returns the process's exit status. Runs the event loop of the
// QCoreApplication that must exist; makes the settings store and the network it needs.
enum class Command { check, fetch };
int runCommandLine(Command command);

// ---- Download and verification --------------------------------------------------------------

using Progress = std::function<void(double fraction)>;
// Either the path of the verified archive or why there is none.
using Downloaded = std::variant<QString, UpdateFailure>;

// How long a download may run: the whole transfer, and the silence between two arrivals of
// data. A download that runs out of either is deleted.
struct DownloadLimits {
    std::chrono::milliseconds wholeTransfer = std::chrono::minutes(30);
    std::chrono::milliseconds silence = std::chrono::seconds(60);
};

// Fetches info's archive into the update folder and keeps it only when its size, SHA-256 and
// Ed25519 signature all pass. progress gets fractions from 0 to 1.
QCoro::Task<Downloaded> download(UpdateInfo info, Progress progress = {},
                                 DownloadLimits limits = {});

// PV_UPDATE_PUBKEY when set and not empty, else the key built in; lower case. Anything but 64
// hex digits, or a key of small order (the placeholder of zeros among them), means this build
// has no key: nothing is downloaded.
QString publicKeyHex();
bool hasPublicKey();

// The updater's own folder in the user's cache, and the files of one version in it.
QString updateFolder();
QString partPath(const QString& version);
QString archivePath(const QString& version);

// Exactly count bytes from hexadecimal text: bad pairs read as 0, missing bytes are 0, extra
// text is ignored.
QByteArray hexBytes(const QString& text, int count);

// ---- Installation -----------------------------------------------------------------------------

// Replaces the running bundle with the one in the verified archive and starts it with
// "--updated" and the version. Returns a sentence when nothing was changed (or the replacement
// itself failed); on success the process ends instead. Blocks: never on the main thread.
std::optional<QString> install(const QString& archive, const UpdateInfo& info);

// The signing team of a bundle: the first 16 hex digits of the SHA-256 of the key its
// signature names; empty for an unsigned bundle.
QString teamID(const QString& bundle);

// ---- Scheduling -------------------------------------------------------------------------------

// The argument right after the first "--updated", if there is one.
std::optional<QString> justUpdatedTo(const QStringList& arguments);

// The silent start-up check: nothing when the settings turn automatic checks off, when there is
// no server to ask, when the last successful check is less than a day old, on any failure, and
// for the skipped version.
QCoro::Task<std::optional<UpdateInfo>> checkInBackground(Settings& settings, Http::Client network);

} // namespace Updater
