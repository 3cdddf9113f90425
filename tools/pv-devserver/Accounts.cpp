/*
 * Holds users, sessions and drives in maps guarded by one mutex, and mirrors them to a JSON file.
 * Methods that change these maps rewrite the whole file through save while still holding the lock.
 * load has to run before the first such change, since a save would replace the file with only what
 * is in memory. Signatures of received uploads are kept in memory only. Slow password hashing is
 * done outside the lock.
 */
#include "Accounts.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

#include <sodium.h>

using namespace Qt::StringLiterals;

namespace {

qint64 now() {
    return QDateTime::currentSecsSinceEpoch();
}

// Sessions are looked up by the token's SHA-256, so the state file never holds a live token.
QString tokenKey(const QString& token) {
    const QByteArray bytes = token.toUtf8();
    unsigned char digest[crypto_hash_sha256_BYTES];
    // A plain hash without salt is enough because tokens are 32 random bytes, which cannot be
    // guessed the way passwords can.
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.constData()),
                       static_cast<unsigned long long>(bytes.size()));
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(digest), sizeof digest).toHex());
}

// The result is text that carries its own salt and cost settings, so hashing one password twice
// gives different results. Compare through passwordMatches, never with ==.
QByteArray hashPassword(const QString& password) {
    const QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, utf8.constData(), static_cast<unsigned long long>(utf8.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        qFatal("pv-devserver: out of memory while hashing a password");
    return QByteArray(out);
}

// An unknown address is checked against this hash, so that it answers no faster than a wrong
// password does and the time of an answer does not tell which addresses have accounts.
const QByteArray& dummyHash() {
    static const QByteArray hash = hashPassword(QStringLiteral("no account has this password"));
    return hash;
}

bool passwordMatches(const QByteArray& hash, const QString& password) {
    const QByteArray utf8 = password.toUtf8();
    // The cost settings are read from the hash itself, so stored hashes still verify if the limits
    // in hashPassword change.
    return crypto_pwhash_str_verify(hash.constData(), utf8.constData(),
                                    static_cast<unsigned long long>(utf8.size())) == 0;
}

} // namespace

Accounts::Accounts(QString stateFile, qint64 tokenLifetime)
    : stateFile_(std::move(stateFile))
    , tokenLifetime_(tokenLifetime) {
    dummyHash(); // made now, so that not even the first unknown address answers differently
}

QString Accounts::normalEmail(const QString& email) {
    return email.trimmed().toLower();
}

// No path, or no file yet, counts as success with nothing loaded. error is set only when false is
// returned.
bool Accounts::load(QString& error) {
    std::lock_guard lock(mutex_);
    if (stateFile_.isEmpty() || !QFile::exists(stateFile_)) return true;
    QFile file(stateFile_);
    if (!file.open(QIODevice::ReadOnly)) {
        error = u"cannot read "_s + stateFile_;
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!doc.isObject()) {
        error = stateFile_ + u" is not a state file of this server"_s;
        return false;
    }
    const QJsonObject root = doc.object();
    // The member names here must stay the same as those in save. Missing or mistyped members read
    // as empty or zero rather than failing the load.
    const QJsonObject users = root.value(u"users"_s).toObject();
    for (auto it = users.begin(); it != users.end(); ++it)
        passwordHashes_[it.key()] = it.value().toString().toUtf8();
    const QJsonObject sessions = root.value(u"sessions"_s).toObject();
    for (auto it = sessions.begin(); it != sessions.end(); ++it) {
        const QJsonObject s = it.value().toObject();
        sessions_[it.key()] = {s.value(u"owner"_s).toString(),
                               static_cast<qint64>(s.value(u"expires"_s).toDouble())};
    }
    const QJsonObject drives = root.value(u"drives"_s).toObject();
    for (auto it = drives.begin(); it != drives.end(); ++it) {
        const QJsonObject d = it.value().toObject();
        drives_[it.key()] = {d.value(u"owner"_s).toString(),
                             QByteArray::fromHex(d.value(u"k_upload"_s).toString().toLatin1()),
                             d.value(u"label"_s).toString(), d.value(u"stats"_s).toObject(),
                             static_cast<qint64>(d.value(u"uploaded_at"_s).toDouble())};
    }
    // Removes them from memory only; the file loses them at the next save.
    dropExpiredSessions(now());
    return true;
}

// Takes no lock itself, so callers must already hold mutex_. With an empty path the state lives in
// memory alone.
void Accounts::save() const {
    if (stateFile_.isEmpty()) return;
    QJsonObject users, sessions, drives;
    for (const auto& [email, hash] : passwordHashes_) users[email] = QString::fromUtf8(hash);
    for (const auto& [key, s] : sessions_)
        sessions[key] = QJsonObject{{u"owner"_s, s.owner}, {u"expires"_s, double(s.expires)}};
    for (const auto& [id, d] : drives_)
        drives[id] = QJsonObject{{u"owner"_s, d.owner},
                                 {u"k_upload"_s, QString::fromLatin1(d.uploadKey.toHex())},
                                 {u"label"_s, d.label},
                                 {u"stats"_s, d.stats},
                                 {u"uploaded_at"_s, double(d.uploadedAt)}};
    // QSaveFile writes to a temporary file and replaces the real one on commit, so an interrupted
    // write leaves the previous state intact.
    QSaveFile file(stateFile_);
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(
        QJsonDocument(
            QJsonObject{{u"users"_s, users}, {u"sessions"_s, sessions}, {u"drives"_s, drives}})
            .toJson());
    if (!file.commit()) qWarning("pv-devserver: could not write the state file");
}

// A session ends at the very second it expires, as in sessionOwner: made at 1000 with a lifetime
// of 60, it works through 1059 and not at 1060.
void Accounts::dropExpiredSessions(qint64 at) {
    std::erase_if(sessions_, [at](const auto& entry) { return entry.second.expires <= at; });
}

// Adding an existing address replaces its password; sessions already open stay valid.
void Accounts::addUser(const QString& email, const QString& password) {
    const QByteArray hash = hashPassword(password);
    std::lock_guard lock(mutex_);
    passwordHashes_[normalEmail(email)] = hash;
    save();
}

size_t Accounts::userCount() const {
    std::lock_guard lock(mutex_);
    return passwordHashes_.size();
}

std::optional<QString> Accounts::signIn(const QString& email, const QString& password) {
    const QString who = normalEmail(email);
    QByteArray hash;
    {
        std::lock_guard lock(mutex_);
        const auto it = passwordHashes_.find(who);
        if (it != passwordHashes_.end()) hash = it->second;
    }
    // The slow hash check runs outside the lock so one sign-in does not stall the others.
    const bool known = !hash.isEmpty();
    // The order matters: passwordMatches comes first so the slow check also runs for unknown
    // addresses. The test of known still refuses someone who types the dummy password.
    if (!passwordMatches(known ? hash : dummyHash(), password) || !known) return std::nullopt;

    unsigned char raw[32];
    randombytes_buf(raw, sizeof raw);
    const QString token =
        QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(raw), sizeof raw).toHex());
    sodium_memzero(raw, sizeof raw);

    std::lock_guard lock(mutex_);
    const qint64 at = now();
    dropExpiredSessions(at);
    // Only the token's hash is stored, so the token returned below cannot be recovered later.
    sessions_[tokenKey(token)] = {who, at + tokenLifetime_};
    save();
    return token;
}

// Using a session does not extend it. One found expired is erased at once, which is why a lookup
// may write the file.
std::optional<QString> Accounts::sessionOwner(const QString& token) {
    if (token.isEmpty()) return std::nullopt;
    std::lock_guard lock(mutex_);
    const auto it = sessions_.find(tokenKey(token));
    if (it == sessions_.end()) return std::nullopt;
    if (it->second.expires <= now()) {
        sessions_.erase(it);
        save();
        return std::nullopt;
    }
    return it->second.owner;
}

Accounts::Registration Accounts::registerDrive(const QString& owner, const QString& driveId,
                                               const QByteArray& uploadKey, const QString& label) {
    std::lock_guard lock(mutex_);
    const auto it = drives_.find(driveId);
    if (it != drives_.end() && it->second.owner != owner) return Registration::otherAccount;
    const bool known = it != drives_.end();
    // Creates the entry if there is none. Registering again replaces key and label but keeps the
    // published statistics, and uploads signed with the old key stop matching.
    Drive& drive = drives_[driveId];
    drive.owner = owner;
    drive.uploadKey = uploadKey;
    drive.label = label;
    save();
    return known ? Registration::updated : Registration::created;
}

// Returns a copy, so the caller can go on reading it after the lock is released while other
// threads change the drive.
std::optional<Accounts::Drive> Accounts::drive(const QString& driveId) const {
    std::lock_guard lock(mutex_);
    const auto it = drives_.find(driveId);
    if (it == drives_.end()) return std::nullopt;
    return it->second;
}

void Accounts::storeStats(const QString& driveId, const QJsonObject& stats) {
    std::lock_guard lock(mutex_);
    const auto it = drives_.find(driveId);
    if (it == drives_.end()) return;
    // Replaces the earlier statistics entirely, without merging. The time recorded is this
    // server's clock, not the upload's timestamp.
    it->second.stats = stats;
    it->second.uploadedAt = now();
    save();
}

bool Accounts::firstUse(const QString& driveId, const QString& signature, qint64 until) {
    std::lock_guard lock(mutex_);
    const qint64 at = now();
    // Entries are kept through the second named by until. An upload stamped 1000 has until 1300,
    // the last second at which uploadStats still accepts that timestamp; from 1301 the clock check
    // refuses it and the entry can go.
    std::erase_if(seenUploads_, [at](const auto& entry) { return entry.second < at; });
    // emplace leaves an existing entry alone and reports false, so testing and recording are one
    // step under the lock, and of two identical uploads arriving together only one gets true.
    return seenUploads_.emplace(driveId + u'.' + signature.toLower(), until).second;
}
