#include "platform/line.hpp"

#include <algorithm>
#include <cstring>

namespace platform {

std::size_t MemoryLine::receive(std::uint8_t* buffer, std::size_t size) {
    const std::size_t n = std::min(size, incoming.size());
    std::memcpy(buffer, incoming.data(), n);
    incoming.erase(0, n);
    return n;
}

}  // namespace platform
