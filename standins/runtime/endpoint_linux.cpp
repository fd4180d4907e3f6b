#include "runtime/runtime.h"

#include <format>

// An abstract Unix socket, which leaves no file behind.
std::string standin::EndpointFor(uint32_t processId) {
    return std::format("ipc://@TSORuntimeIpc{}", processId);
}
