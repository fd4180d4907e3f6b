#pragma once

#include "ipc/messages/messages.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace tessarine::overlay {

/// Decides which purchase a result notification answers.
///
/// The protocol has no request id, so the product id is all there is to go by:
/// 1. of the open purchases that asked for the product, the one that asked first takes it;
/// 2. else, if a purchase asked for it and ended unanswered, it is that one's and nobody takes it;
/// 3. else every open purchase takes it, since the runtime may rewrite the id or leave it empty.
class NotificationRouter {
public:
    /// Offers a notification to a purchase, which declines once its call or its client is over.
    using Recipient = std::function<bool(const message::PurchaseResultNotification&)>;
    using Ticket = uint64_t;

    /// Call it just before the request is sent: another thread may take the answer at once.
    Ticket expectAnswer(std::string productId, Recipient recipient);

    /// For a request that did not leave after all.
    void withdraw(Ticket ticket);

    void route(const message::PurchaseResultNotification& notification);

private:
    struct Request {
        Ticket ticket;
        std::string productId;
        Recipient recipient;
    };

    std::mutex mutex;
    std::vector<Request> unanswered; ///< In the order of sending.
    Ticket nextTicket = 0;
};

} // namespace tessarine::overlay
