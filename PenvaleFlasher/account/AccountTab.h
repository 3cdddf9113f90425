// The Account tab: why one signs in, the email and password fields, Sign in, the account status
// and Sign out. The fields and the status are the model's; the tab keeps nothing of its own.
#pragma once

#include <QString>
#include <QWidget>

class AccountModel;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;

class AccountTab : public QWidget {
    Q_OBJECT

public:
    // Follows model from now on; the model must outlive the tab.
    explicit AccountTab(AccountModel& model, QWidget* parent = nullptr);

    static QString explanation() {
        return tr("Signing in lets you publish. Reading your own statistics does not need it.");
    }

private:
    // The rows under the explanation, and the wiring to the model.
    QLayout* makeSignInRow();
    QLayout* makeStatusRow();
    void wire();

    void refresh();
    void signIn();

    AccountModel& model_;
    QLineEdit* email_;
    QLineEdit* password_;
    QPushButton* signIn_;
    QLabel* status_;
    QPushButton* signOut_;
};
