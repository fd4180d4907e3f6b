#include "purchase/notification_router.h"

#include "logging/logger.h"
#include "purchase/purchase_result.h"

#include <algorithm>
#include <utility>

namespace tessarine::overlay {

using message::PurchaseResultNotification;

namespace {

/// The log is then the only trace of what may be a payment.
void LogUntaken(const char* what, const PurchaseResultNotification& notification) {
    if (IsFinal(notification.transactionState)) {
        WriteLog(LogLevel::Warning, "{}, product:[{}], state:[{}], order:[{}]", what,
                 notification.productId, static_cast<int32_t>(notification.transactionState),
                 notification.globalOrderId);
    }
}

} // namespace

NotificationRouter::Ticket NotificationRouter::expectAnswer(std::string productId,
                                                            Recipient recipient) {
    const std::lock_guard lock(mutex);
    const auto firstOfEarlierConnection = std::ranges::find_if(
        unanswered, [&](const Request& request) { return request.connection != connection; });
    unanswered.insert(firstOfEarlierConnection,
                      {nextTicket, connection, std::move(productId), std::move(recipient)});
    return nextTicket++;
}

void NotificationRouter::withdraw(Ticket ticket) {
    const std::lock_guard lock(mutex);
    std::erase_if(unanswered, [&](const Request& request) { return request.ticket == ticket; });
}

void NotificationRouter::onConnectionChange(ConnectionState state) {
    // Only losses count: a request that was queued before a connection stood leaves on it.
    if (IsDisconnected(state)) {
        const std::lock_guard lock(mutex);
        ++connection;
    }
}

void NotificationRouter::route(const PurchaseResultNotification& notification) {
    const std::lock_guard lock(mutex);
    if (!routeByProduct(notification) && !routeToAbandoned(notification) &&
        !routeToAll(notification)) {
        LogUntaken("Result for no open purchase", notification);
    }
}

bool NotificationRouter::routeByProduct(const PurchaseResultNotification& notification) {
    bool taken = false;
    for (auto request = unanswered.begin(); request != unanswered.end(); ++request) {
        if (request->productId == notification.productId && request->recipient(notification)) {
            taken = true;
            if (HasResultBlock(notification.transactionState)) {
                unanswered.erase(request);
            }
            if (IsFinal(notification.transactionState)) {
                break;
            }
        }
    }
    return taken;
}

bool NotificationRouter::routeToAbandoned(const PurchaseResultNotification& notification) {
    const auto request = std::ranges::find(unanswered, notification.productId, &Request::productId);
    if (request == unanswered.end()) {
        return false;
    }
    LogUntaken("Late result for an abandoned purchase", notification);
    if (HasResultBlock(notification.transactionState)) {
        unanswered.erase(request);
    }
    return true;
}

bool NotificationRouter::routeToAll(const PurchaseResultNotification& notification) {
    size_t takers = 0;
    auto taker = unanswered.end();
    for (auto request = unanswered.begin(); request != unanswered.end(); ++request) {
        if (request->recipient(notification)) {
            ++takers;
            taker = request;
        }
    }
    if (takers == 1 && HasResultBlock(notification.transactionState)) {
        unanswered.erase(taker);
    }
    return takers != 0;
}

} // namespace tessarine::overlay
