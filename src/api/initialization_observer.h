#pragma once

#include "ipc/transport/ipc.h"
#include "platform/xasync.h"

#include <chrono>
#include <memory>

namespace tessarine::overlay {

struct InitializationContext;

/// Opens the transport and waits for the runtime, once in a client's life.
///
/// The first `start` begins the primary task, which does that work. Every later one begins a
/// subordinate task, which completes with the primary's outcome. Tasks may outlive the observer.
class InitializationObserver {
public:
    InitializationObserver(std::shared_ptr<IIpc> ipcClient, const std::chrono::seconds& timeout);
    InitializationObserver(const InitializationObserver&) = delete;
    InitializationObserver& operator=(const InitializationObserver&) = delete;

    /// Call it under the module mutex.
    HRESULT start(XAsyncBlock* asyncBlock);

    static HRESULT primaryProvider(XAsyncOp op, const XAsyncProviderData* data) noexcept;
    static HRESULT subordinateProvider(XAsyncOp op, const XAsyncProviderData* data) noexcept;

private:
    std::shared_ptr<IIpc> ipcClient;
    std::chrono::seconds timeout;
    std::shared_ptr<InitializationContext> context;
};

} // namespace tessarine::overlay
