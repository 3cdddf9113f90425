// Publishing, the part of the statistics model that talks to the account server.
#include "stats/StatsModel.h"

#include "account/CloudClient.h"

#include <QPointer>

#include <algorithm>

using namespace Qt::StringLiterals;

QCoro::Task<> StatsModel::publish() {
    if (!drives_.root()) co_return;
    QPointer<StatsModel> self(this);
    // The flow keeps to the drive it opened, even if the picker moves on meanwhile.
    const QString root = *drives_.root();
    setBusy(true);
    PvError error = PvError::ok;
    // Held for the whole flow: the upload key must stay valid until the upload is signed.
    const std::unique_ptr<Drive> drive = Drive::open(root, error);
    if (!drive) {
        setStatus(coreText(error));
        setBusy(false);
        co_return;
    }

    const auto client = co_await CloudClient::create(network_.manager());
    const bool signedIn = co_await client->signedIn();
    if (!self) co_return;
    if (!signedIn) {
        setStatus(tr("Sign in on the Account tab first."));
        setBusy(false);
        co_return;
    }

    const QList<PvVolume>& volumes = drives_.volumes();
    const auto volume = std::find_if(volumes.begin(), volumes.end(),
                                     [&](const PvVolume& v) { return v.root == root; });
    const QString label = volume != volumes.end() ? volume->name : QString();
    const CloudClient::Registration registration =
        co_await client->registerDrive(drive->id(), drive->uploadKey(), label);
    if (!self) co_return;
    if (!registration.ok && registration.status == 409) {
        setStatus(tr("That drive belongs to another account."));
        setBusy(false);
        co_return;
    }
    // Any other answer to the registration is passed over: the upload decides.

    const CloudClient::Outcome outcome = co_await client->upload(*drive);
    if (!self) co_return;
    setStatus(outcome.message);
    setBusy(false);
}
