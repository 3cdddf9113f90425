// The receiver of one release download: streams the body into the part file as it arrives
// (the archive is never held in memory), reports progress, and settles exactly once.
#pragma once

#include <QCoroTask>
#include <QFile>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

class QNetworkReply;
class QUrl;

class Download : public QObject {
    Q_OBJECT

public:
    // The transfer is given up once it has run for wholeTransfer.
    Download(QString destination, int64_t expected, std::function<void(double)> onProgress,
             std::chrono::milliseconds wholeTransfer);

    // Runs reply to its end. None on success, otherwise why it did not finish. The body is in
    // destination afterwards; what it is worth is for the caller to verify.
    QCoro::Task<std::optional<QString>> run(QNetworkReply* reply);

    // The server sent the download on to an address a release may not come from.
    bool strayed() const { return strayed_; }

Q_SIGNALS:
    void settledWith(std::optional<QString> error);

private:
    void redirected(const QUrl& to);
    void received();
    void report();
    void finished();
    void settle(std::optional<QString> error);

    QString destination_;
    int64_t expected_;
    std::chrono::milliseconds wholeTransfer_;
    std::function<void(double)> onProgress_;
    bool settled_ = false;
    bool strayed_ = false;
    QNetworkReply* reply_ = nullptr;
    QFile file_;
    int64_t written_ = 0;
    QTimer deadline_;
};
