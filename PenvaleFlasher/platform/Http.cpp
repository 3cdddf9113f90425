/*
 * Builds the network access manager, handing its ownership to the caller.
 */
#include "platform/Http.h"

namespace Http {

std::unique_ptr<QNetworkAccessManager> newManager() {
    return std::make_unique<QNetworkAccessManager>();
}

} // namespace Http
