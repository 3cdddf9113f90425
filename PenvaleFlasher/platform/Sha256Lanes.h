// The eight-lane AVX2 SHA-256 behind Platform::sha256Each (see Sha256.h). Only for processors
// with AVX2.
#pragma once

#include "platform/Sha256.h"

namespace Platform::detail {

void sha256EightLanes(const uint8_t* const messages[8], size_t size, Sha256Digest out[8]);

} // namespace Platform::detail
