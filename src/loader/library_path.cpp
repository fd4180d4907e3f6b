#include "loader/library_path.h"

#include "loader/loader_results.h"

#include <algorithm>
#include <cwchar>
#include <iterator>

namespace tessarine::loader {
namespace {

const HRESULT PathTooLong = HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);

HRESULT FindFolder(wchar_t* path, uint32_t capacity) {
    for (const wchar_t* variable : {L"TSK_BIN_OVERRIDE_PATH", L"TSK_BIN_PATH"}) {
        // An empty variable returns 0 without setting an error.
        SetLastError(ERROR_SUCCESS);
        if (const DWORD length = GetEnvironmentVariableW(variable, path, capacity); length != 0) {
            return length < capacity ? S_OK : PathTooLong;
        }
        if (GetLastError() != ERROR_SUCCESS && GetLastError() != ERROR_ENVVAR_NOT_FOUND) {
            return LastFailure();
        }
    }

    const DWORD length = GetModuleFileNameW(nullptr, path, capacity);
    if (length == 0) {
        return LastFailure();
    }
    if (length >= capacity) {
        return PathTooLong;
    }
    wchar_t* lastBackslash = std::wcsrchr(path, L'\\');
    if (!lastBackslash) {
        return E_UNEXPECTED;
    }
    *lastBackslash = L'\0';
    return S_OK;
}

} // namespace

HRESULT BuildLibraryPath(const char* baseName, uint32_t baseNameLength, wchar_t* path,
                         uint32_t capacity) {
    if (capacity == 0) {
        return PathTooLong;
    }
    if (const HRESULT hr = FindFolder(path, capacity); FAILED(hr)) {
        return hr;
    }
    size_t length = std::wcslen(path);
    if (length >= capacity - 1) {
        return PathTooLong;
    }
    if (length == 0 || path[length - 1] != L'\\') {
        path[length++] = L'\\';
    }
    if (MultiByteToWideChar(CP_UTF8, 0, baseName, static_cast<int>(baseNameLength + 1),
                            path + length, static_cast<int>(capacity - length)) == 0) {
        return LastFailure();
    }
    // By hand, because C runtimes differ on whether a text that just fits counts as truncated.
    constexpr wchar_t Extension[] = L".dll";
    length = std::wcslen(path);
    if (length + std::size(Extension) > capacity) {
        return PathTooLong;
    }
    std::ranges::copy(Extension, path + length);
    return S_OK;
}

} // namespace tessarine::loader
