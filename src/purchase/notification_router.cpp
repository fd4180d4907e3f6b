#include "purchase/notification_router.h"

#include "logging/logger.h"

#include <algorithm>
#include <utility>

namespace tessarine::overlay {

using message::PurchaseResultNotification;

NotificationRouter::Ticket NotificationRouter::expectAnswer(std::string productId,
                                                            Recipient recipient) {
    const std::lock_guard lock(mutex);
    unanswered.push_back({nextTicket, std::move(productId), std::move(recipient)});
    return nextTicket++;
}

void NotificationRouter::withdraw(Ticket ticket) {
    const std::lock_guard lock(mutex);
    std::erase_if(unanswered, [&](const Request& request) { return request.ticket == ticket; });
}

void NotificationRouter::route(const PurchaseResultNotification& notification) {
    const std::lock_guard lock(mutex);
    const bool settles = IsFinal(notification.transactionState);

    for (auto request = unanswered.begin(); request != unanswered.end(); ++request) {
        if (request->productId == notification.productId && request->recipient(notification)) {
            if (settles) {
                unanswered.erase(request);
            }
            return;
        }
    }

    const auto abandoned =
        std::ranges::find(unanswered, notification.productId, &Request::productId);
    if (abandoned != unanswered.end()) {
        if (settles) {
            WriteLog(LogLevel::Warning,
                     "Late result for an abandoned purchase, product:[{}], state:[{}], order:[{}]",
                     notification.productId, static_cast<int32_t>(notification.transactionState),
                     notification.globalOrderId);
            unanswered.erase(abandoned);
        }
        return;
    }

    for (auto request = unanswered.begin(); request != unanswered.end();) {
        const bool taken = request->recipient(notification);
        request = taken && settles ? unanswered.erase(request) : request + 1;
    }
}

} // namespace tessarine::overlay
