// The applications the current user is running, by name, for telling whether a sync client is
// up. On Linux a name is a process name.
#pragma once

#include <QString>
#include <QStringList>

namespace Platform {

// The names of the current user's running processes; one implementation per OS.
QStringList runningApplications();

} // namespace Platform
