#include "purchase/purchase.h"

#include "api/exception.h"
#include "ipc/transport/backlog.h"
#include "logging/logger.h"
#include "purchase/purchase_result.h"

#include <utility>

using namespace tessarine;
using namespace tessarine::overlay;

namespace {

constexpr uint32_t PollIntervalMs = 10;
constexpr uint32_t ReconnectBaseMs = 97;

int64_t Nanoseconds(std::chrono::steady_clock::duration duration) {
    return std::chrono::nanoseconds(duration).count();
}

} // namespace

TsOverlayPurchase::TsOverlayPurchase(const PurchaseArgs* request,
                                     std::weak_ptr<Dispatcher> dispatcher,
                                     std::shared_ptr<NotificationRouter> router)
    : requestMessage{.oauthClientId = request->oauthClientId,
                     .productId = request->productId,
                     .productQuantity = request->productQuantity,
                     .titleId = request->titleId},
      dispatcher(std::move(dispatcher)), router(std::move(router)) {}

HRESULT TsOverlayPurchase::startPurchase(XAsyncBlock* asyncBlock, const uint8_t* /*opaqueData*/) {
    startTime = std::chrono::steady_clock::now();
    requestText = ToText(requestMessage);

    const HRESULT hr =
        XAsyncBegin(asyncBlock, this, reinterpret_cast<const void*>(&TsOverlayPurchaseAsyncEx),
                    "Purchase", purchaseProvider);
    if (const auto alive = dispatcher.lock(); alive && SUCCEEDED(hr)) {
        const std::lock_guard lock(stepMutex);
        sendHeldRequest(*alive->ipc.ipcClient);
    }
    return hr;
}

HRESULT TsOverlayPurchase::purchaseProvider(XAsyncOp op, const XAsyncProviderData* data) noexcept {
    const auto purchase = acquire(op, *data);
    if (!purchase) {
        WriteLog(LogLevel::Error, "Failed to acquire purchase context.");
        return E_UNEXPECTED;
    }
    return internal::CatchAsHResult([&] {
        switch (op) {
        case XAsyncOp::Begin:
            return purchase->schedule(data->async, 0);
        case XAsyncOp::DoWork:
            return purchase->doWork(data->async);
        case XAsyncOp::GetResult:
            return purchase->getResult(data->buffer, data->bufferSize);
        case XAsyncOp::Cancel:
            return purchase->cancel();
        case XAsyncOp::Cleanup:
            return purchase->cleanup();
        }
        return S_OK;
    });
}

bool TsOverlayPurchase::onResultNotification(PurchaseResultNotification notification) {
    const std::lock_guard lock(resultMutex);
    if (IsFinal(state)) {
        return false;
    }
    WriteLog(LogLevel::Info, "Received purchase result notification:[{}]",
             static_cast<int32_t>(notification.transactionState));
    state = notification.transactionState;
    resultNotification = std::move(notification);
    return true;
}

HRESULT TsOverlayPurchase::schedule(XAsyncBlock* asyncBlock, uint32_t delayMs) {
    const HRESULT hr = XAsyncSchedule(asyncBlock, delayMs);
    if (FAILED(hr)) {
        endCall();
    }
    return hr;
}

HRESULT TsOverlayPurchase::doWork(XAsyncBlock* asyncBlock) {
    if (!asyncBlock) {
        WriteLog(LogLevel::Error, "Invalid block provided");
        return E_FAIL;
    }
    Verdict verdict;
    {
        const auto alive = dispatcher.lock();
        const std::lock_guard lock(stepMutex);
        const bool connectionDown = !alive || !takeMessages(*alive->ipc.ipcClient);
        if (!connectionDown) {
            sendHeldRequest(*alive->ipc.ipcClient);
        }
        verdict = judge(connectionDown);
    }
    if (verdict.result == E_PENDING) {
        const HRESULT hr = schedule(asyncBlock, verdict.delayMs);
        return FAILED(hr) ? hr : E_PENDING;
    }
    XAsyncComplete(asyncBlock, verdict.result, verdict.resultSize);
    return S_OK;
}

/// Takes one message, or all that a lost connection left behind: the answer may be among them.
/// False when the connection is down.
bool TsOverlayPurchase::takeMessages(IIpc& transport) {
    transport.processNextMessage();
    while (IsDisconnected(transport.getConnectionState())) {
        if (hasFinalState() || !transport.processNextMessage()) {
            return false;
        }
    }
    return true;
}

void TsOverlayPurchase::sendHeldRequest(IIpc& transport) noexcept {
    if (delivery != Delivery::Held || hasFinalState()) {
        return;
    }
    try {
        // Nobody reads between purchases: the connection state is stale, and what has arrived by
        // now cannot answer this request.
        TakeBacklog(transport);
        // ZeroMQ would queue the request and deliver it even after the purchase has given up.
        if (!IsDisconnected(transport.getConnectionState())) {
            delivery = handOverRequest(transport) ? Delivery::Sent : Delivery::Refused;
        }
    } catch (const std::exception&) {
        delivery = Delivery::Refused;
    }

    const std::lock_guard lock(resultMutex);
    if (delivery == Delivery::Refused) {
        state = TransactionState::Failed;
        resultNotification = {}; // Whatever came during the attempt was not for us.
    } else if (delivery == Delivery::Sent && state == TransactionState::None) {
        state = TransactionState::Pending;
    }
}

bool TsOverlayPurchase::handOverRequest(IIpc& transport) {
    const auto ticket = router->expectAnswer(
        requestMessage.productId, [weak = weak_from_this()](const auto& notification) {
            const auto purchase = weak.lock();
            return purchase && !purchase->dispatcher.expired() &&
                   purchase->onResultNotification(notification);
        });
    const bool taken = transport.send(requestText);
    if (!taken) {
        router->withdraw(ticket);
    }
    return taken;
}

TsOverlayPurchase::Verdict TsOverlayPurchase::judge(bool connectionDown) {
    // One hold for it all: an answer comes either before we give up, or to the router as late.
    const std::lock_guard lock(resultMutex);
    if (delivery == Delivery::Cancelled) {
        state = TransactionState::Failed;
        return {.result = E_ABORT};
    }
    const bool answered = delivery == Delivery::Sent && IsFinal(state);
    if (connectionDown && !answered) {
        return judgeLostConnection();
    }
    if (!IsFinal(state)) {
        return {.delayMs = PollIntervalMs};
    }
    if (!HasResultBlock(state)) {
        WriteLog(LogLevel::Error, "Failed to get purchase result size");
        return {.result = E_UNEXPECTED};
    }
    return {.result = TransactionStateToHResult(state),
            .resultSize = ResultBlockSize(resultNotification)};
}

TsOverlayPurchase::Verdict TsOverlayPurchase::judgeLostConnection() {
    if (reconnectAttempts >= maxReconnectAttempts) {
        WriteLog(LogLevel::Error, "Disconnected from Overlay Runtime.");
        state = TransactionState::Failed;
        return {.result = TSO_E_RUNTIME_DISCONNECTED};
    }
    ++reconnectAttempts;
    WriteLog(LogLevel::Info, "Attempting to reconnect to Overlay Runtime {}.", reconnectAttempts);
    return {.delayMs = ReconnectBaseMs << reconnectAttempts};
}

HRESULT TsOverlayPurchase::getResult(void* buffer, size_t bufferSize) {
    const std::lock_guard lock(resultMutex);
    const HRESULT hr = TransactionStateToHResult(state);
    if (HasResultBlock(state) && buffer && ResultBlockSize(resultNotification) <= bufferSize) {
        WriteResultBlock(resultNotification, buffer);
        return hr;
    }
    return FAILED(hr) ? hr : HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
}

HRESULT TsOverlayPurchase::cancel() {
    const auto alive = dispatcher.lock();
    const std::lock_guard stepLock(stepMutex);
    if (delivery == Delivery::Held) {
        delivery = Delivery::Cancelled;
    } else if (delivery == Delivery::Sent && alive) {
        std::unique_lock resultLock(resultMutex);
        const uint32_t workflowId = resultNotification.workflowId;
        resultLock.unlock();
        alive->ipc.send(message::CancelWorkflowRequest{.workflowId = workflowId});
    }
    return E_PENDING;
}

HRESULT TsOverlayPurchase::cleanup() {
    endCall();
    const auto now = std::chrono::steady_clock::now();
    WriteLog(LogLevel::Debug, "transaction:[{}] started at:[{}], completed at:[{}], took:[{}]",
             requestMessage.productId, Nanoseconds(startTime.time_since_epoch()),
             Nanoseconds(now.time_since_epoch()), Nanoseconds(now - startTime));
    return S_OK;
}

/// For a call that ends without a step's verdict: it must send nothing and take nothing afterwards.
void TsOverlayPurchase::endCall() {
    const std::lock_guard stepLock(stepMutex);
    const std::lock_guard resultLock(resultMutex);
    if (!IsFinal(state)) {
        state = TransactionState::Failed;
    }
}

bool TsOverlayPurchase::hasFinalState() {
    const std::lock_guard lock(resultMutex);
    return IsFinal(state);
}
