// Linux has no cloud item properties: no sync client here publishes upload states per file.
#include "platform/CloudItems.h"

namespace Platform {

std::optional<QList<CloudItem>> cloudItems(const QString&) {
    return std::nullopt;
}

} // namespace Platform
