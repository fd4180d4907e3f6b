#include "api/overlay_client.h"

#include "api/exception.h"
#include "ipc/transport/backlog.h"
#include "ipc/transport/runtime_endpoint.h"
#include "ipc/transport/zmq_ipc.h"
#include "logging/logger.h"
#include "purchase/notification_router.h"

#include <functional>

namespace tessarine::overlay {
namespace {

constexpr std::chrono::seconds InitializationTimeout{5};

constexpr uint32_t HeartbeatIntervalMs = 1000;
constexpr uint32_t HeartbeatTimeoutMs = 3000;
constexpr uint32_t HeartbeatTtlMs = 3000;
constexpr uint64_t MaxMessageBytes = 0x100000;

// One for all clients: the runtime answers on whichever connection is current, so a late answer to
// a released client's request comes to the next client.
const std::shared_ptr<NotificationRouter>& GetRouter() {
    static const auto router = std::make_shared<NotificationRouter>();
    return router;
}

} // namespace

OverlayClient::OverlayClient(const IpcSettings& settings)
    : ipcClient(MakeClientIpc(settings)), dispatcher(std::make_shared<ClientDispatcher>(ipcClient)),
      resultSubscription(dispatcher->subscribe<message::PurchaseResultNotification>(
          std::bind_front(&NotificationRouter::route, GetRouter()))),
      initializationObserver(ipcClient, InitializationTimeout) {
    ipcClient->setConnectionStateCallback(
        std::bind_front(&NotificationRouter::onConnectionChange, GetRouter()));
}

OverlayClient::~OverlayClient() {
    // An answer that has arrived still counts for its purchase.
    internal::CatchAsHResult([&] {
        TakeBacklog(*ipcClient);
        return S_OK;
    });
    // A running step may keep the transport alive, so it must stop calling the dispatcher.
    ipcClient->closeConnection();
}

HRESULT OverlayClient::checkConnection() {
    if (IsConnected(ipcClient->getConnectionState())) {
        WriteLog(LogLevel::Info, "Connection to runtime already established");
    }
    return S_OK;
}

HRESULT OverlayClient::startInitialization(XAsyncBlock* asyncBlock) {
    return initializationObserver.start(asyncBlock);
}

HRESULT OverlayClient::startPurchase(const PurchaseArgs* request, XAsyncBlock* asyncBlock,
                                     const uint8_t* opaqueData) {
    // A completion callback may start another purchase, which takes the slot, before this returns.
    const auto purchase = std::make_shared<TsOverlayPurchase>(request, dispatcher, GetRouter());
    currentPurchase = purchase;
    return purchase->startPurchase(asyncBlock, opaqueData);
}

IpcSettings MakeClientIpcSettings() {
    const uint32_t processId = GetCurrentProcessId();
    const message::Hello hello{.processId = processId, .message = "Hello from TSOClient."};
    const message::Hiccup hiccup{.processId = processId, .message = "Hiccup from TSOClient."};
    return IpcSettingsBuilder()
        .setEndpoint(MakeRuntimeEndpoint(processId))
        .setHelloMessage(ToText(hello))
        .setHiccupMessage(ToText(hiccup))
        .setHeartbeatInterval(HeartbeatIntervalMs)
        .setHeartbeatTimeout(HeartbeatTimeoutMs)
        .setHeartbeatTtl(HeartbeatTtlMs)
        .setMaxMessageSize(MaxMessageBytes)
        .build();
}

} // namespace tessarine::overlay
