// FNV-1a, 64-bit: the line hash of the diff and of restoring a version.
#include "internal.h"

uint64_t fnv1a64_update(uint64_t hash, const void* data, size_t len) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < len; i++) hash = (hash ^ p[i]) * 0x100000001b3ULL;
    return hash;
}

uint64_t fnv1a64(const void* data, size_t len) {
    return fnv1a64_update(FNV1A64_OFFSET, data, len);
}
