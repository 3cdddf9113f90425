// The small rules every HTTP exchange of the application shares: who deletes a reply, what
// counts as no answer at all, and which addresses are servers worth asking.
#pragma once

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>

namespace Http {

// A reply is deleted from the event loop, never inside one of its own signals.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};
using Reply = std::unique_ptr<QNetworkReply, DeleteLater>;

// No complete HTTP answer arrived: no connection, a time-out, a refused certificate, a proxy
// failure. Errors from the content range on came with an answer whose status says more.
inline bool transferFailed(QNetworkReply::NetworkError error) {
    return error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

// An absolute http or https address with a host: anything else (a relative address from an
// empty base, a file: address) is no server, and nothing is sent to it.
inline bool isServerAddress(const QUrl& url) {
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == u"https" || url.scheme() == u"http");
}

// A manager of the application's own. Defined beside the network code, so that a program or
// module that never makes one never loads Qt Network.
std::unique_ptr<QNetworkAccessManager> newManager();

// The HTTP client as a model holds it: a manager given (which outlives the holder), or one made
// by the owner the first time it is asked for, so that a start which never goes on line never
// builds one (building one costs the window's start several milliseconds and most of a MiB).
class Client {
public:
    Client(QNetworkAccessManager& given) // implicit: a manager is a client
        : manager_([&given]() -> QNetworkAccessManager& { return given; }) {}
    explicit Client(std::function<QNetworkAccessManager&()> onFirstUse)
        : manager_(std::move(onFirstUse)) {}

    QNetworkAccessManager& manager() const { return manager_(); }

private:
    std::function<QNetworkAccessManager&()> manager_;
};

} // namespace Http
