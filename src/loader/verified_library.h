#pragma once

#include <windows.h>

namespace tessarine::loader {

/// Finds the library `baseName` (UTF-8, without ".dll") and loads it only if its signature is
/// trusted and its signer is the expected one.
HRESULT LoadVerifiedLibrary(const char* baseName, HMODULE* module) noexcept;

} // namespace tessarine::loader
