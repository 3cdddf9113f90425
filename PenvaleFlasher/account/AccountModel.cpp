#include "account/AccountModel.h"

#include "account/CloudClient.h"
#include "account/SessionTokenStore.h"

#include <QPointer>

using namespace Qt::StringLiterals;

QCoro::Task<> AccountModel::signIn() {
    QPointer<AccountModel> self(this);
    setBusy(true);
    const auto client = co_await CloudClient::create(network_.manager());
    if (!self) co_return; // the window closed meanwhile
    // The status names the address that was sent, even if the field is edited meanwhile.
    const QString email = email_;
    const auto failure = co_await client->signIn(email, password_);
    if (!self) co_return;
    if (failure) {
        setAccountStatus(*failure);
    } else {
        setPassword(QString());
        QString status = tr("Signed in as %1.").arg(email);
        if (!client->tokenLasts()) status += u' ' + noKeyringText();
        setAccountStatus(status);
    }
    setBusy(false);
}

void AccountModel::signOut() {
    // Runs on by itself: it holds nothing of the model, which may be gone before it finishes.
    SessionTokenStore::setToken(std::nullopt);
    setAccountStatus(tr("Not signed in."));
}
