/*
 * Sets up the two pools and drains them; waitForDone() also delivers the results that toMain()
 * queued on the application object.
 */
#include "common/Workers.h"

#include <QThread>

Workers::Workers() {
    utility_.setMaxThreadCount(1);
    utility_.setThreadPriority(QThread::LowPriority);
    userInitiated_.setThreadPriority(QThread::NormalPriority);
}

Workers::~Workers() {
    utility_.waitForDone();
    userInitiated_.waitForDone();
}

void Workers::waitForDone() {
    utility_.waitForDone();
    userInitiated_.waitForDone();
    QCoreApplication::sendPostedEvents(QCoreApplication::instance());
}
