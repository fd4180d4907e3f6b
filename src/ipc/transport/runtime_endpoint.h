#pragma once

#include <cstdint>
#include <string>

namespace tessarine::overlay {

/// The UTF-8 endpoint at which the runtime serves that process; its folder is created when missing.
/// Empty, with the reason logged, when it cannot be made.
std::string MakeRuntimeEndpoint(uint32_t processId);

/// Ends in a backslash. Empty on failure.
std::wstring GetAppDataFolder();

/// Stops at the first NUL. Empty on failure.
std::string WideToUtf8(const std::wstring& text);

} // namespace tessarine::overlay
