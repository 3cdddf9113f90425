// pv-devserver started for one test on a free loopback port, with PV_SERVER pointed at it while
// it runs.
#pragma once

#include "EnvironmentGuard.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <optional>

class DevServer {
public:
    // options are pv-devserver's own (--user EMAIL:PASSWORD, --token-ttl S, ...).
    explicit DevServer(const QStringList& options);
    ~DevServer();
    DevServer(const DevServer&) = delete;
    DevServer& operator=(const DevServer&) = delete;

    const QString& url() const { return url_; }

private:
    QProcess process_;
    QString url_;
    std::optional<EnvironmentGuard> serverSetting_;
};

// A loopback address on which nothing listens.
QString closedLoopbackUrl();
