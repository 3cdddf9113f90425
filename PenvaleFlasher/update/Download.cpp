// Downloading a release and proving it is the one the server announced.
#include "update/Download.h"

#include "common/SigningKey.h"
#include "platform/Files.h"
#include "platform/Http.h"
#include "platform/SelfUpdate.h"
#include "update/UpdateMessage.h"
#include "update/Updater.h"
#include "update/UpdaterInternal.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <limits>

#ifndef PV_BUILTIN_UPDATE_PUBKEY
#error "PV_BUILTIN_UPDATE_PUBKEY must hold the update public key (a build setting)"
#endif

using namespace Qt::StringLiterals;

Download::Download(QString destination, int64_t expected, std::function<void(double)> onProgress,
                   std::chrono::milliseconds wholeTransfer)
    : destination_(std::move(destination))
    , expected_(expected)
    , wholeTransfer_(wholeTransfer)
    , onProgress_(std::move(onProgress))
    , file_(destination_) {
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this,
            [this] { settle(tr("the transfer took too long")); });
}

QCoro::Task<std::optional<QString>> Download::run(QNetworkReply* reply) {
    reply_ = reply;
    QFile::remove(destination_);
    if (!file_.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        reply->abort();
        co_return file_.errorString();
    }
    connect(reply, &QNetworkReply::redirected, this, &Download::redirected);
    connect(reply, &QNetworkReply::readyRead, this, &Download::received);
    connect(reply, &QNetworkReply::finished, this, &Download::finished);
    deadline_.start(wholeTransfer_);
    // The connections above deliver nothing before this suspends: events need the loop.
    const std::optional<QString> error = co_await qCoro(this, &Download::settledWith);
    co_return error;
}

// Each hop of a redirect must be an address the release could have been offered at.
void Download::redirected(const QUrl& to) {
    if (settled_) return;
    if (!Updater::detail::downloadAddress(to)) {
        strayed_ = true;
        return settle(tr("it was sent on to %1").arg(to.toDisplayString()));
    }
    Q_EMIT reply_->redirectAllowed();
}

void Download::received() {
    if (settled_) return;
    const QNetworkReply* reply = reply_;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299)) return; // finished()
    // One byte past the announced size is enough for the size check to refuse; more would only
    // fill the disk. (expected_ - written_ cannot overflow: both lie in 0 to 2^63 - 1.)
    const int64_t left = expected_ - std::min(written_, expected_);
    const int64_t room = left < std::numeric_limits<int64_t>::max() ? left + 1 : left;
    const QByteArray chunk = reply_->read(std::min<int64_t>(room, reply_->bytesAvailable()));
    if (chunk.isEmpty()) return;
    if (file_.write(chunk) != chunk.size()) return settle(file_.errorString());
    written_ += chunk.size();
    report(); // every arrival, so a fast download moves the bar too
    if (written_ > expected_) settle(std::nullopt);
}

void Download::report() {
    // What reached the file counts, not what the network layer holds.
    if (expected_ < 1 || !onProgress_) return;
    onProgress_(std::min(1.0, double(written_) / double(expected_)));
}

void Download::finished() {
    if (settled_) return;
    const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299))
        return settle(tr("the server answered %1").arg(status.toInt()));
    if (reply_->error() != QNetworkReply::NoError) return settle(reply_->errorString());
    if (!Updater::detail::downloadAddress(reply_->url())) {
        strayed_ = true;
        return settle(tr("it came from %1").arg(reply_->url().toDisplayString()));
    }
    received(); // whatever is still buffered
    if (!settled_) settle(std::nullopt);
}

void Download::settle(std::optional<QString> error) {
    if (settled_) return;
    settled_ = true;
    deadline_.stop();
    if (!file_.flush() && !error) error = file_.errorString();
    file_.close();
    if (reply_ && reply_->isRunning()) reply_->abort();
    // Resume the waiting download from the event loop, never from inside one of the reply's
    // own signals: the download deletes the reply and its client once it resumes.
    QMetaObject::invokeMethod(
        this, [this, error = std::move(error)] { Q_EMIT settledWith(error); },
        Qt::QueuedConnection);
}

namespace Updater {

namespace {

struct Texts {
    Q_DECLARE_TR_FUNCTIONS(Updater)
};

QString noKey() {
    return Texts::tr(
        "This build has no update signing key stamped into it, so a download cannot be checked and "
        "will not be run. Get a release build.");
}
QString unfinished() {
    return Texts::tr("The download did not finish, and what had arrived was deleted.");
}
QString folderUnusable() {
    return Texts::tr(
        "The download folder %1 cannot be used: it must be a folder of yours that only you can "
        "open. Nothing was downloaded.");
}
QString wrongSize() {
    return Texts::tr("The download was not the size it was supposed to be, so it was deleted.");
}
QString notGenuine() {
    return Texts::tr("That download is not the release it claims to be: its fingerprint or its "
                     "signature did not match. It has been deleted and nothing was installed. If "
                     "this keeps happening, download the app again from the website.");
}

int hexDigit(QChar c) {
    if (c >= u'0' && c <= u'9') return c.unicode() - '0';
    if (c >= u'a' && c <= u'f') return c.unicode() - 'a' + 10;
    if (c >= u'A' && c <= u'F') return c.unicode() - 'A' + 10;
    return -1;
}

// The first test that fails, or none when the file is the announced release.
std::optional<QString> verify(const QString& file, const UpdateInfo& info) {
    const QFileInfo attributes(file);
    const int64_t size = attributes.exists() ? attributes.size() : -1;
    if (size != info.size) return wrongSize();
    const std::optional<QString> sha256 = Platform::fileSha256(file);
    if (!sha256 || *sha256 != info.sha256) return notGenuine();
    const auto message =
        UpdateMessage::build(platform(), channel(), info.version, info.sha256, info.size);
    if (!message) return notGenuine();
    if (!UpdateMessage::verify(*message, hexBytes(info.signature, 64),
                               hexBytes(publicKeyHex(), 32)))
        return notGenuine();
    return std::nullopt;
}

} // namespace

QString publicKeyHex() {
    const QString key = qEnvironmentVariableIsEmpty("PV_UPDATE_PUBKEY")
                            ? QStringLiteral(PV_BUILTIN_UPDATE_PUBKEY)
                            : qEnvironmentVariable("PV_UPDATE_PUBKEY");
    return key.toLower();
}

bool hasPublicKey() {
    // The placeholder of zeros is one of the keys of small order that sign for anything.
    const QString hex = publicKeyHex();
    const bool allHex =
        std::all_of(hex.begin(), hex.end(), [](QChar c) { return hexDigit(c) >= 0; });
    return hex.size() == 64 && allHex && SigningKey::usable(hexBytes(hex, 32));
}

QString updateFolder() {
    // The user's own cache, not the shared temporary folder, where the first user to update
    // would own the folder and could swap another user's download.
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           u"/PenvaleFlasher/PenvaleUpdate"_s;
}
QString partPath(const QString& version) {
    return archivePath(version) + u".part"_s;
}
QString archivePath(const QString& version) {
    return updateFolder() + u"/PenvaleFlasher-"_s + version + u".zip"_s;
}

QByteArray hexBytes(const QString& text, int count) {
    count = std::max(count, 0);
    QByteArray bytes;
    for (qsizetype i = 0; i < text.size() && bytes.size() < count; i += 2) {
        // A pair (or a last single digit) that is not all hexadecimal reads as 0.
        int value = 0;
        for (const QChar c : text.mid(i, 2)) {
            const int digit = hexDigit(c);
            value = digit < 0 || value < 0 ? -1 : value * 16 + digit;
        }
        bytes.append(char(value < 0 ? 0 : value));
    }
    bytes.append(count - bytes.size(), '\0');
    return bytes;
}

QCoro::Task<Downloaded> download(UpdateInfo info, Progress progress, DownloadLimits limits) {
    const QUrl url(info.url, QUrl::StrictMode);
    if (!detail::downloadAddress(url) || !detail::safeVersion(info.version))
        co_return UpdateFailure{detail::nonsenseAnswer()};

    // Another user must not be able to reach into the folder between the check and the install.
    const bool privateFolder = Platform::makePrivateFolder(updateFolder());
    const QString part = partPath(info.version), archive = archivePath(info.version);
    if (privateFolder) { // never through a link or in a folder another user holds
        QFile::remove(part);
        QFile::remove(archive);
    }
    if (!hasPublicKey()) co_return UpdateFailure{noKey()};
    if (!privateFolder) co_return UpdateFailure{folderUnusable().arg(updateFolder())};

    // A manager of its own, not the application's: the release may live on any https host, and
    // nothing of the shared client (its cookies, its cached credentials) goes there; nothing of
    // the download is kept on disk.
    QNetworkAccessManager http;
    QNetworkRequest request(url);
    request.setTransferTimeout(int(limits.silence.count())); // restarts with every arrival
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    Http::Reply reply(http.get(request));
    // The download resumes from one of the receiver's own events, so the receiver must outlive
    // this frame until that event is done.
    auto* receiver = new Download(part, info.size, std::move(progress), limits.wholeTransfer);
    const std::optional<QString> error = co_await receiver->run(reply.get());
    const bool strayed = receiver->strayed();
    receiver->deleteLater();
    reply.reset();

    if (error) {
        QFile::remove(part);
        co_return UpdateFailure{strayed ? detail::nonsenseAnswer() : unfinished()};
    }
    if (const auto failure = verify(part, info)) {
        QFile::remove(part);
        co_return UpdateFailure{*failure};
    }
    if (!QFile::rename(part, archive)) {
        QFile::remove(part);
        co_return UpdateFailure{unfinished()};
    }
    co_return archive;
}

} // namespace Updater

// Its meta-object is compiled here rather than among the library's others, so that the window's
// module, which links the library but none of its network code, never pulls this file in.
#include "moc_Download.cpp"
