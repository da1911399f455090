#include "io/systemreason.h"

#include <cstring>

namespace platform {

std::string SystemReason(int error) {
    return std::string("(") + std::strerror(error) + ")";
}

}  // namespace platform
