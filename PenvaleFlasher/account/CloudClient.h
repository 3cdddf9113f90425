// The client of the account server: sign-in, the session check, drive registration and the
// signed statistics upload. One client serves one flow and is then released; it lives on the
// main thread, sends through the application's network access manager, and every request
// suspends the flow instead of blocking the thread. Its flows are virtual: the window's module
// holds no network code and calls them on a client the update module made.
#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <memory>
#include <optional>

class Drive;
class QNetworkAccessManager;

class CloudClient : public QObject {
    Q_OBJECT

public:
    // The answer to one request: ok for a status from 200 to 299; status 0 and an empty body
    // when no HTTP answer arrived; the body empty too when it is not valid UTF-8.
    struct Reply {
        bool ok = false;
        int status = 0;
        QString body;
    };
    struct Registration {
        bool ok = false;
        int status = 0;
        QString message;
    };
    struct Outcome {
        bool ok = false;
        QString message;
    };
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    // A client whose token starts as the stored session token. network must outlive it.
    static QCoro::Task<std::unique_ptr<CloudClient>> create(QNetworkAccessManager& network);

    const std::optional<QString>& token() const { return token_; }
    // Replaces the token and writes it through to the stored session at once.
    QCoro::Task<> setToken(std::optional<QString> token);
    // False when the session was kept only for this run: the computer has no keyring for it.
    bool tokenLasts() const { return tokenLasts_; }

    // None on success, otherwise the sentence to show.
    virtual QCoro::Task<std::optional<QString>> signIn(QString email, QString password);
    // Whether the server accepts the token. Only an explicit 401 forgets it.
    virtual QCoro::Task<bool> signedIn();
    virtual QCoro::Task<Registration> registerDrive(QString id, QString uploadKey, QString label);
    // Signs and sends the drive's statistics; the drive must stay open until this finishes.
    virtual QCoro::Task<Outcome> upload(const Drive& drive);

private:
    explicit CloudClient(QNetworkAccessManager& network)
        : network_(network) {}

    QCoro::Task<Reply> request(QByteArray method, QString path, std::optional<QByteArray> body,
                               Headers headers = {});
    QString unreachable() const;

    QNetworkAccessManager& network_;
    std::optional<QString> token_;
    bool tokenLasts_ = true;
};
