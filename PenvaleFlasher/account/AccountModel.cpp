#include "account/AccountModel.h"

#include "account/CloudClient.h"

#include <QPointer>

QCoro::Task<> AccountModel::signIn() {
    QPointer<AccountModel> self(this);
    setBusy(true);
    const auto client = co_await CloudClient::create();
    if (!self) co_return; // the window closed meanwhile
    // The status names the address that was sent, even if the field is edited meanwhile.
    const QString email = email_;
    const auto failure = co_await client->signIn(email, password_);
    if (!self) co_return;
    if (failure) {
        setAccountStatus(*failure);
    } else {
        setPassword(QString());
        setAccountStatus("Signed in as " + email + ".");
    }
    setBusy(false);
}

void AccountModel::signOut() {
    []() -> QCoro::Task<> {
        const auto client = co_await CloudClient::create();
        co_await client->setToken(std::nullopt);
    }();
    setAccountStatus("Not signed in.");
}
