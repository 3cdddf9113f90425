/*
 * Picks the server address from the environment or the build setting and trims its outer slashes.
 */
#include "common/ServerAddress.h"

#include <QtGlobal>

#ifndef PV_DEFAULT_SERVER
#error "PV_DEFAULT_SERVER must name the production account server (a build setting)"
#endif

QString serverAddress() {
    QString base = qEnvironmentVariableIsSet("PV_SERVER") ? qEnvironmentVariable("PV_SERVER")
                                                          : QString::fromUtf8(PV_DEFAULT_SERVER);
    // "/ab//" gives begin 1 and end 3, so "ab"; text of slashes alone becomes empty.
    qsizetype begin = 0, end = base.size();
    while (begin < end && base[begin] == u'/') ++begin;
    while (end > begin && base[end - 1] == u'/') --end;
    return base.mid(begin, end - begin);
}
