/*
 * Starts pv-devserver as a child process, learns its address from its first line of output and
 * stops it at the end.
 */
#include "DevServer.h"

#include <QTcpServer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

DevServer::DevServer(const QStringList& options) {
    process_.start(QString::fromUtf8(PV_DEVSERVER), QStringList{u"--port"_s, u"0"_s} + options);
    // The first line names the address once the port is bound.
    while (!process_.canReadLine() && process_.waitForReadyRead(10000)) {}
    url_ = QString::fromUtf8(process_.readLine()).trimmed();
    EXPECT_TRUE(url_.startsWith(u"http://127.0.0.1:"_s))
        << "pv-devserver did not start: " << process_.readAllStandardError().constData();
    serverSetting_.emplace("PV_SERVER", url_.toUtf8());
}

DevServer::~DevServer() {
    process_.terminate();
    // Killed if it has not ended within 5 seconds, then waited for again, so that QProcess is not
    // destroyed while running.
    if (!process_.waitForFinished(5000)) process_.kill();
    process_.waitForFinished(5000);
}

QString closedLoopbackUrl() {
    QTcpServer probe;
    // Port 0 lets the system choose a free one.
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return u"http://127.0.0.1:%1"_s.arg(port);
}
