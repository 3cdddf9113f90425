/*
 * Turns the core's integer codes into PvError values and those into text for display. The
 * assertions stop the build if a listed core constant changes its number, which lets
 * pvErrorFromRaw() cast after a range check alone. coreText() looks up a translation by the core's
 * own wording, so the listed texts have to match that wording exactly.
 */
#include "drives/PvError.h"

#include "pv_core.h"

#include <QCoreApplication>

// The enumeration mirrors the core's codes one for one.
static_assert(int32_t(PvError::ok) == PV_OK && int32_t(PvError::badArgument) == PV_E_BAD_ARGUMENT &&
              int32_t(PvError::io) == PV_E_IO && int32_t(PvError::notDrive) == PV_E_NOT_DRIVE &&
              int32_t(PvError::noStats) == PV_E_NO_STATS &&
              int32_t(PvError::unreadable) == PV_E_UNREADABLE &&
              int32_t(PvError::alreadyProvisioned) == PV_E_ALREADY_PROVISIONED &&
              int32_t(PvError::randomFailed) == PV_E_RANDOM_FAILED &&
              int32_t(PvError::bufferTooSmall) == PV_E_BUFFER_TOO_SMALL &&
              int32_t(PvError::noHistory) == PV_E_NO_HISTORY);

// The values run without gaps from 0 to -9, so two bounds are enough: -9 gives noHistory, -10 and
// 1 give none. A new lowest code means moving the lower bound.
std::optional<PvError> pvErrorFromRaw(int32_t raw) {
    if (raw > 0 || raw < rawValue(PvError::noHistory)) return std::nullopt;
    return static_cast<PvError>(raw);
}

// The core's texts as it words them, listed so the translation holds them: the core is C and
// translates nothing itself.
[[maybe_unused]] constexpr const char* coreTexts[] = {
    QT_TRANSLATE_NOOP("PvError", "OK"),
    QT_TRANSLATE_NOOP("PvError", "bad argument"),
    QT_TRANSLATE_NOOP("PvError", "could not read or write the drive"),
    QT_TRANSLATE_NOOP("PvError", "not a Penvale drive"),
    QT_TRANSLATE_NOOP("PvError", "no statistics have been written yet"),
    QT_TRANSLATE_NOOP("PvError", "the statistics database could not be read"),
    QT_TRANSLATE_NOOP("PvError", "this drive already has a key"),
    QT_TRANSLATE_NOOP("PvError", "the system random number generator failed"),
    QT_TRANSLATE_NOOP("PvError", "buffer too small"),
    QT_TRANSLATE_NOOP("PvError", "unknown error"),
};

QString coreText(PvError error) {
    return QCoreApplication::translate("PvError", pv_strerror(rawValue(error)));
}
