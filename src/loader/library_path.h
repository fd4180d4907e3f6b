#pragma once

#include <windows.h>

#include <cstdint>

namespace tessarine::loader {

/// Writes the path of `baseName` (UTF-8) plus ".dll" into `path`, which holds `capacity` units.
///
/// Its folder is TSK_BIN_OVERRIDE_PATH, else TSK_BIN_PATH, else that of the host's executable. An
/// empty variable counts as undefined.
HRESULT BuildLibraryPath(const char* baseName, uint32_t baseNameLength, wchar_t* path,
                         uint32_t capacity);

} // namespace tessarine::loader
