#include "tessarine_overlay_client.h"

#include "api/client_slot.h"
#include "api/exception.h"
#include "logging/logger.h"
#include "platform/xasync.h"

using namespace tessarine;
using namespace tessarine::overlay;
using tessarine::internal::CatchAsHResult;

namespace {

void ReleaseClient() {
    if (g_initializationCount == 0) {
        return;
    }
    if (--g_initializationCount == 0) {
        WriteLog(LogLevel::Info, "Finalizing Overlay Client");
        g_client.reset();
    }
}

HRESULT StartClient(XAsyncBlock* asyncBlock) {
    if (!g_client) {
        g_client = std::make_shared<OverlayClient>(MakeClientIpcSettings());
    }
    const auto client = g_client;

    // Counted in advance, so that a callback which runs inside this start can release it.
    const bool isFirstStart = g_initializationCount++ == 0;
    const HRESULT hr = CatchAsHResult([&] {
        if (asyncBlock) {
            WriteLog(LogLevel::Debug, "Setting up observer task for Overlay Client initialization");
            if (const HRESULT begun = client->startInitialization(asyncBlock); FAILED(begun)) {
                return begun;
            }
        }
        return client->checkConnection();
    });

    if (FAILED(hr) && g_client == client) {
        if (isFirstStart) {
            --g_initializationCount; // The client stays, idle, for the next start.
        } else {
            ReleaseClient();
        }
    }
    return hr;
}

} // namespace

HRESULT TsOverlayClientInitializeAsyncEx(const void* initArgs, XAsyncBlock* asyncBlock) noexcept {
    if (!initArgs) {
        return E_INVALIDARG;
    }
    if (asyncBlock) {
        BindXAsync();
    }
    return CatchAsHResult([&] {
        const std::lock_guard lock(g_clientMutex);
        return StartClient(asyncBlock);
    });
}

void TsOverlayClientFinalize() noexcept {
    const std::lock_guard lock(g_clientMutex);
    ReleaseClient();
}
