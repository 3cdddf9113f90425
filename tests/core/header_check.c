/* The public header must compile as plain C, with its layout assertions. */
#include "pv_core.h"

int pv_header_compiles_as_c(void) {
    return PV_CORE_ABI;
}
