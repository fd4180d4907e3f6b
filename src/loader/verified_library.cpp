#include "loader/verified_library.h"

#include "loader/library_path.h"
#include "loader/loader_results.h"
#include "loader/signature.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace tessarine::loader {
namespace {

struct FileCloser {
    void operator()(HANDLE file) const noexcept { CloseHandle(file); }
};
using File = std::unique_ptr<void, FileCloser>;

/// Runs a Windows call that first reports the room it needs. Empty on failure.
template <class Query>
std::wstring QueryPath(const Query& query) {
    std::wstring path(query(nullptr, 0), L'\0');
    const DWORD length = query(path.data(), static_cast<DWORD>(path.size()));
    path.resize(length < path.size() ? length : 0);
    return path;
}

std::wstring FullPathOf(const wchar_t* path) {
    return QueryPath([&](wchar_t* buffer, DWORD units) {
        return GetFullPathNameW(path, units, buffer, nullptr);
    });
}

/// While the result is held, nobody can write, rename or delete the file.
File OpenSharingOnlyReads(const wchar_t* path) {
    HANDLE file = CreateFileW(FullPathOf(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return File(file == INVALID_HANDLE_VALUE ? nullptr : file);
}

bool HasExtension(const std::wstring& path) {
    const size_t last = path.find_last_of(L"\\.");
    return last != std::wstring::npos && path[last] == L'.' && last + 1 != path.size();
}

bool IsSameFile(const File& one, const File& other) {
    BY_HANDLE_FILE_INFORMATION a{};
    BY_HANDLE_FILE_INFORMATION b{};
    return GetFileInformationByHandle(one.get(), &a) &&
           GetFileInformationByHandle(other.get(), &b) &&
           a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

/// The signer check and the load go by name, and a link may lead to a name that Windows takes for
/// another: it trims a trailing space or dot, and the load adds a missing extension.
bool NamesExactly(const std::wstring& path, const File& file) {
    if (!HasExtension(path) || FullPathOf(path.c_str()) != path) {
        return false;
    }
    const File reopened = OpenSharingOnlyReads(path.c_str());
    return reopened && IsSameFile(reopened, file);
}

HRESULT VerifyAndLoad(const wchar_t* path, HMODULE& module) {
    // Held until the load has returned, so that the file we check is the file we load.
    const File file = OpenSharingOnlyReads(path);
    if (!file) {
        return TSO_E_LIBRARY_FILE_ERROR;
    }
    const std::wstring finalPath = QueryPath([&](wchar_t* buffer, DWORD units) {
        return GetFinalPathNameByHandleW(file.get(), buffer, units, FILE_NAME_NORMALIZED);
    });
    if (!NamesExactly(finalPath, file)) {
        return TSO_E_LIBRARY_FILE_ERROR;
    }
    if (const HRESULT hr = CheckSignatureTrust(file.get(), finalPath.c_str()); FAILED(hr)) {
        return hr;
    }
    if (const HRESULT hr = CheckSignerOrganization(finalPath.c_str()); FAILED(hr)) {
        return hr;
    }
    HMODULE loaded = LoadLibraryExW(finalPath.c_str(), nullptr, 0);
    if (!loaded) {
        return LastFailure();
    }
    module = loaded;
    return S_OK;
}

} // namespace

HRESULT LoadVerifiedLibrary(const char* baseName, HMODULE* module) noexcept {
    if (!baseName || !module) {
        return E_INVALIDARG;
    }
    const auto length = static_cast<uint32_t>(strnlen(baseName, MAX_PATH));
    if (length == MAX_PATH) {
        return E_INVALIDARG;
    }
    wchar_t path[MAX_PATH] = {};
    if (const HRESULT hr = BuildLibraryPath(baseName, length, path, MAX_PATH); FAILED(hr)) {
        return hr;
    }
    try {
        return VerifyAndLoad(path, *module);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

} // namespace tessarine::loader
