#include "drives/PvError.h"

#include "pv_core.h"

std::optional<PvError> pvErrorFromRaw(int32_t raw) {
    if (raw > 0 || raw < rawValue(PvError::noHistory)) return std::nullopt;
    return static_cast<PvError>(raw);
}

QString coreText(PvError error) {
    return QString::fromUtf8(pv_strerror(rawValue(error)));
}
