#pragma once

#include <windows.h>

namespace tessarine::loader {

/// S_OK when the Authenticode signature of the open file is trusted. Revocation is not checked.
HRESULT CheckSignatureTrust(HANDLE file, const wchar_t* path);

/// S_OK when the file's signer belongs to `ExpectedSignerOrganization`. Says nothing about trust.
HRESULT CheckSignerOrganization(const wchar_t* path);

} // namespace tessarine::loader
