// Linux: the current user's processes, from /proc.
#include "platform/RunningApplications.h"
#include "platform/linux/ProcessNames.h"

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace Platform {

QStringList runningApplications() {
    return ProcessNames::of(u"/proc"_s, ::getuid());
}

} // namespace Platform
