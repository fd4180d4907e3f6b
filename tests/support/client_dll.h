#pragma once

#include "unix_sockets/unix_sockets.h"

#include <tessarine_overlay_client.h>

#include <stdexcept>

constexpr auto ClientFileName = L"tessarine.overlay.client.v1.dll";

template <class Function>
Function* FindExport(HMODULE module, const char* name) {
    auto* address = reinterpret_cast<void*>(GetProcAddress(module, name));
    return address ? reinterpret_cast<Function*>(address) : throw std::runtime_error(name);
}

#define FIND_EXPORT(module, name) FindExport<decltype(::name)>(module, #name)

/// The built DLL, loaded for as long as the object lives.
struct ClientDll {
    explicit ClientDll(const wchar_t* path = ClientFileName) : module(LoadLibraryW(path)) {
        standin::RedirectUnixSockets(module);
    }
    ClientDll(const ClientDll&) = delete;
    ClientDll& operator=(const ClientDll&) = delete;
    ~ClientDll() { FreeLibrary(module); }

    HMODULE module;
    decltype(&TsOverlayClientInitializeAsyncEx) start =
        FIND_EXPORT(module, TsOverlayClientInitializeAsyncEx);
    decltype(&TsOverlayClientFinalize) release = FIND_EXPORT(module, TsOverlayClientFinalize);
    decltype(&TsOverlayPurchaseAsyncEx) buy = FIND_EXPORT(module, TsOverlayPurchaseAsyncEx);
    decltype(&TsOverlayGetPurchaseResultSize) getSize =
        FIND_EXPORT(module, TsOverlayGetPurchaseResultSize);
    decltype(&TsOverlayGetPurchaseResult) getResult =
        FIND_EXPORT(module, TsOverlayGetPurchaseResult);
};
