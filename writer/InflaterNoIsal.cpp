// A build without ISA-L inflates with zlib.
#include "Inflater.h"

std::unique_ptr<Inflater> makeIsalInflater(int) {
    return nullptr;
}

std::unique_ptr<Inflater> makeInflater(int fd) {
    return makeZlibInflater(fd);
}
