#pragma once

#include "api/initialization_observer.h"
#include "ipc/messages/dispatcher.h"
#include "ipc/transport/ipc_settings.h"
#include "purchase/purchase.h"

#include <memory>

namespace tessarine::overlay {

/// The one object behind the exports, used only under the module mutex. It may be destroyed while
/// tasks run: they hold its transport and its dispatcher weakly.
class OverlayClient {
public:
    /// Opens no connection.
    explicit OverlayClient(const IpcSettings& settings);
    OverlayClient(const OverlayClient&) = delete;
    OverlayClient& operator=(const OverlayClient&) = delete;
    ~OverlayClient();

    HRESULT checkConnection();
    HRESULT startInitialization(XAsyncBlock* asyncBlock);
    HRESULT startPurchase(const PurchaseArgs* request, XAsyncBlock* asyncBlock,
                          const uint8_t* opaqueData);

private:
    std::shared_ptr<IIpc> ipcClient;
    std::shared_ptr<ClientDispatcher> dispatcher;
    std::shared_ptr<MessageHandler> resultSubscription;
    InitializationObserver initializationObserver;
    std::shared_ptr<TsOverlayPurchase> currentPurchase;
};

IpcSettings MakeClientIpcSettings();

} // namespace tessarine::overlay
