// Linux: the current user's processes, from /proc.
#include "platform/RunningApplications.h"
#include "platform/linux/ProcessNames.h"

#include <unistd.h>

namespace Platform {

QStringList runningApplications() {
    return ProcessNames::of(QStringLiteral("/proc"), ::getuid());
}

} // namespace Platform
