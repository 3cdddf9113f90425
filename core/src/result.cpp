// Result codes and their texts; the calendar, hex helpers, random source and file helpers that
// every family of the core shares.
#include "internal.h"

int32_t pv_core_abi(void) { return PV_CORE_ABI; }

const char* pv_strerror(int32_t code) {
    switch (code) {
    case PV_OK: return "OK";
    case PV_E_BAD_ARGUMENT: return "bad argument";
    case PV_E_IO: return "could not read or write the drive";
    case PV_E_NOT_DRIVE: return "not a Penvale drive";
    case PV_E_NO_STATS: return "no statistics have been written yet";
    case PV_E_UNREADABLE: return "the statistics database could not be read";
    case PV_E_ALREADY_PROVISIONED: return "this drive already has a key";
    case PV_E_RANDOM_FAILED: return "the system random number generator failed";
    case PV_E_BUFFER_TOO_SMALL: return "buffer too small";
    default: return "unknown error";
    }
}
