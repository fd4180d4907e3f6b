#pragma once

#include "ipc/messages/dispatcher.h"
#include "platform/task_reference.h"
#include "purchase/notification_router.h"
#include "tessarine_overlay_client.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

/// One purchase, from its request to its result. Make it with `std::make_shared`.
///
/// Only a work step completes the call, so a cancel cannot race its completion.
class TsOverlayPurchase : public tessarine::overlay::TaskReference<TsOverlayPurchase> {
    using Dispatcher = tessarine::overlay::ClientDispatcher;
    using IIpc = tessarine::overlay::IIpc;
    using NotificationRouter = tessarine::overlay::NotificationRouter;
    using PurchaseRequest = tessarine::overlay::message::PurchaseRequest;
    using PurchaseResultNotification = tessarine::overlay::message::PurchaseResultNotification;
    using TransactionState = tessarine::overlay::message::TransactionState;

public:
    TsOverlayPurchase(const PurchaseArgs* request, std::weak_ptr<Dispatcher> dispatcher,
                      std::shared_ptr<NotificationRouter> router);

    /// Begins the call, then sends the request unless the connection is down. When this fails or
    /// throws, no request has left or ever will.
    HRESULT startPurchase(XAsyncBlock* asyncBlock, const uint8_t* opaqueData);

    static HRESULT purchaseProvider(XAsyncOp op, const XAsyncProviderData* data) noexcept;

private:
    enum class Delivery {
        Held,      ///< Not yet handed to the transport.
        Cancelled, ///< By the game, while it was held.
        Refused,   ///< By the transport.
        Sent,
    };

    /// What a step tells XAsync once it has let go of its locks.
    struct Verdict {
        HRESULT result = E_PENDING;
        size_t resultSize = 0;
        uint32_t delayMs = 0; ///< Until the next step, while the result is E_PENDING.
    };

    bool onResultNotification(PurchaseResultNotification notification);

    HRESULT schedule(XAsyncBlock* asyncBlock, uint32_t delayMs);
    HRESULT doWork(XAsyncBlock* asyncBlock);
    HRESULT getResult(void* buffer, size_t bufferSize);
    HRESULT cancel();
    HRESULT cleanup();
    void endCall();

    // These need `stepMutex`.
    bool takeMessages(IIpc& transport);
    void sendHeldRequest(IIpc& transport) noexcept;
    bool handOverRequest(IIpc& transport);
    Verdict judge(bool connectionDown);
    Verdict judgeLostConnection();

    bool hasFinalState();

    static constexpr int32_t maxReconnectAttempts = 4;

    const PurchaseRequest requestMessage;
    const std::weak_ptr<Dispatcher> dispatcher;
    const std::shared_ptr<NotificationRouter> router;
    std::string requestText;
    std::chrono::steady_clock::time_point startTime;

    /// Keeps the start, the steps and a cancel apart, so that the request leaves once or never.
    /// Held while calling the transport, but never while calling XAsync.
    std::mutex stepMutex;
    Delivery delivery = Delivery::Held;
    int32_t reconnectAttempts = 0;

    /// Taken by whichever thread delivers a notification, under the transport's mutex.
    std::mutex resultMutex;
    TransactionState state = TransactionState::None; ///< Once final, no notification is taken.
    PurchaseResultNotification resultNotification;
};
