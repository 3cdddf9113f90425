#include "DevServer.h"

#include <QTcpServer>

#include <gtest/gtest.h>

DevServer::DevServer(const QStringList& options) {
    process_.start(QStringLiteral(PV_DEVSERVER), QStringList{"--port", "0"} + options);
    // The first line names the address once the port is bound.
    while (!process_.canReadLine() && process_.waitForReadyRead(10000)) {}
    url_ = QString::fromUtf8(process_.readLine()).trimmed();
    EXPECT_TRUE(url_.startsWith("http://127.0.0.1:"))
        << "pv-devserver did not start: " << process_.readAllStandardError().constData();
    qputenv("PV_SERVER", url_.toUtf8());
}

DevServer::~DevServer() {
    qunsetenv("PV_SERVER");
    process_.terminate();
    if (!process_.waitForFinished(5000)) process_.kill();
    process_.waitForFinished(5000);
}

QString closedLoopbackUrl() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QString("http://127.0.0.1:%1").arg(port);
}
