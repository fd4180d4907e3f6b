#pragma once

#include <cstddef>

namespace tessarine::internal {

/// The length of `s`, reading at most `maxLength` bytes of it. Throws `Exception` when `s` is null
/// or none of those bytes is NUL.
size_t CheckedStrLen(const char* s, size_t maxLength);

} // namespace tessarine::internal
