#include "api/checked_str_len.h"

#include "api/exception.h"
#include "tessarine_overlay_client.h"

#include <cstring>
#include <format>

namespace tessarine::internal {

size_t CheckedStrLen(const char* s, size_t maxLength) {
    if (!s) {
        throw Exception(E_INVALIDARG, "String input is null");
    }
    const size_t length = strnlen(s, maxLength);
    if (length == maxLength) {
        const auto text =
            std::format("String not terminated within boundary of {} bytes", maxLength);
        throw Exception(E_BOUNDS, text.c_str());
    }
    return length;
}

} // namespace tessarine::internal
