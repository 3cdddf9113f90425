// The model of the Account tab: what the user types to sign in, sign-in and sign-out, and one
// status line (which says so when the session lasts only for this run). The status reflects this
// run only; publishing asks the server about the stored session itself. The password lives only
// here, in memory.
#pragma once

#include "models/ObservableModel.h"
#include "platform/Http.h"

#include <QCoroTask>
#include <QString>

class AccountModel : public ObservableModel {
    Q_OBJECT

public:
    // network carries the sign-in.
    explicit AccountModel(Http::Client network, QObject* parent = nullptr)
        : ObservableModel(parent)
        , network_(std::move(network)) {}

    const QString& email() const { return email_; }
    void setEmail(QString value) { assign(email_, std::move(value)); }
    const QString& password() const { return password_; }
    void setPassword(QString value) { assign(password_, std::move(value)); }
    const QString& accountStatus() const { return accountStatus_; }
    void setAccountStatus(QString value) { assign(accountStatus_, std::move(value)); }
    bool busy() const { return busy_; }
    void setBusy(bool value) { assign(busy_, value); }

    // Signs in with email and password exactly as typed; busy while the server answers.
    QCoro::Task<> signIn();
    // Forgets the stored session (no request is sent) and says so at once.
    void signOut();

    // Said beside "Signed in as ..." when the session could only be kept in memory.
    static QString noKeyringText() {
        return tr("This computer has no keyring, so you will be asked to sign in again next time.");
    }

private:
    Http::Client network_;
    QString email_;
    QString password_;
    QString accountStatus_ = tr("Not signed in.");
    bool busy_ = false;
};
