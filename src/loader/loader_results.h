#pragma once

#include <windows.h>

namespace tessarine::loader {

// These stay inside the loader: a game sees only the missing-module exception.
constexpr auto TSO_E_LIBRARY_NOT_TRUSTED = static_cast<HRESULT>(0xAFA10009);
constexpr auto TSO_E_LIBRARY_SIGNER_MISMATCH = static_cast<HRESULT>(0xAFA1000A);
constexpr auto TSO_E_LIBRARY_FILE_ERROR = static_cast<HRESULT>(0xAFA1000B);

/// The result of the Windows call that has just failed: a failure even if it set no error.
inline HRESULT LastFailure() {
    const DWORD error = GetLastError();
    return error == ERROR_SUCCESS ? E_FAIL : HRESULT_FROM_WIN32(error);
}

} // namespace tessarine::loader
