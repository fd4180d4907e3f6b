#include "loader/verified_library.h"

#include <delayimp.h>

#include <cstring>

namespace tessarine::loader {
namespace {

constexpr char CompanionBaseName[] = "tessarine.libHttpClient.Win32.v1";

/// Raises what the delay-load helper raises for a module that it cannot find.
[[noreturn]] void RaiseModuleNotFound(PDelayLoadInfo pdli) {
    constexpr auto Code =
        static_cast<DWORD>(VcppException(ERROR_SEVERITY_ERROR, ERROR_MOD_NOT_FOUND));
    const auto argument = reinterpret_cast<ULONG_PTR>(pdli);
    pdli->dwLastError = ERROR_MOD_NOT_FOUND;
    RaiseException(Code, 0, 1, &argument);
    // A handler resumed us. Back in the helper, the ordinary search would load an unchecked file.
    for (;;) {
        RaiseException(Code, EXCEPTION_NONCONTINUABLE, 1, &argument);
    }
}

FARPROC WINAPI DelayLoadNotifyHook(unsigned dliNotify, PDelayLoadInfo pdli) {
    if (dliNotify != dliNotePreLoadLibrary || !pdli || pdli->hmodCur || !pdli->szDll ||
        !std::strstr(pdli->szDll, CompanionBaseName)) {
        return nullptr;
    }
    HMODULE module = nullptr;
    if (FAILED(LoadVerifiedLibrary(CompanionBaseName, &module))) {
        RaiseModuleNotFound(pdli);
    }
    return reinterpret_cast<FARPROC>(module);
}

} // namespace
} // namespace tessarine::loader

PfnDliHook __pfnDliNotifyHook2 = tessarine::loader::DelayLoadNotifyHook;
