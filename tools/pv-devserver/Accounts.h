// The development server's accounts: users, their sessions and their drives. Kept in memory
// and, when a state file is given, written through to that one JSON file after every change.
// Every member takes the one lock, so the HTTP worker threads may call in at any time.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <map>
#include <mutex>
#include <optional>

class Accounts {
public:
    // An empty stateFile keeps everything in memory. Sessions last tokenLifetime seconds.
    Accounts(QString stateFile, qint64 tokenLifetime);

    // Reads the state file when it exists; false with a sentence in error when it is unusable.
    bool load(QString& error);

    // Adds the user, or gives an existing one the new password. Only the hash is kept.
    void addUser(const QString& email, const QString& password);
    size_t userCount() const;

    // A fresh session token for a matching email and password; none otherwise.
    std::optional<QString> signIn(const QString& email, const QString& password);

    // The email of the account whose unexpired session the token is.
    std::optional<QString> sessionOwner(const QString& token);

    enum class Registration { created, updated, otherAccount };
    Registration registerDrive(const QString& owner, const QString& driveId,
                               const QByteArray& uploadKey, const QString& label);

    struct Drive {
        QString owner;
        QByteArray uploadKey; // 32 bytes
        QString label;
        QJsonObject stats; // the latest upload, empty before the first
        qint64 uploadedAt = 0;
    };
    std::optional<Drive> drive(const QString& driveId) const;
    void storeStats(const QString& driveId, const QJsonObject& stats);

    // True the first time this signature of an upload to the drive is seen while it can still
    // be accepted (until `until`, in seconds since 1970): a captured upload sent again is then
    // refused. Kept in memory only.
    bool firstUse(const QString& driveId, const QString& signature, qint64 until);

    static QString normalEmail(const QString& email);

private:
    struct Session {
        QString owner;
        qint64 expires;
    };

    void save() const; // with the lock held
    void dropExpiredSessions(qint64 now);

    QString stateFile_;
    qint64 tokenLifetime_;
    mutable std::mutex mutex_;
    std::map<QString, QByteArray> passwordHashes_; // normalised email -> libsodium pwhash string
    std::map<QString, Session> sessions_;          // SHA-256 hex of the token -> session
    std::map<QString, Drive> drives_;              // drive id -> drive
    std::map<QString, qint64> seenUploads_;        // drive id "." signature -> when to forget it
};
