#pragma once

#include "ipc/messages/messages.h"
#include "ipc/transport/connection_state.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace tessarine::overlay {

/// Decides which purchase a result notification answers.
///
/// The protocol has no request id, so the product id is all there is to go by:
/// 1. the open purchases that asked for the product all take its progress, and one takes its final
///    state: the oldest on the latest connection, since a restart may have lost earlier requests;
/// 2. else, if a purchase asked for it and ended unanswered, it is that one's and nobody takes it;
/// 3. else every open purchase takes it, since the runtime may rewrite the id or leave it empty.
///
/// A request is settled only by a known final state that was its alone. After any other end its
/// real answer may still come, and must not fall to the third rule.
class NotificationRouter {
public:
    /// Offers a notification to a purchase, which declines once its call or its client is over.
    using Recipient = std::function<bool(const message::PurchaseResultNotification&)>;
    using Ticket = uint64_t;

    /// Call it just before the request is sent: another thread may take the answer at once.
    Ticket expectAnswer(std::string productId, Recipient recipient);

    /// For a request that did not leave after all.
    void withdraw(Ticket ticket);

    /// The transport's state callback.
    void onConnectionChange(ConnectionState state);

    void route(const message::PurchaseResultNotification& notification);

private:
    struct Request {
        Ticket ticket;
        uint64_t connection;
        std::string productId;
        Recipient recipient;
    };

    // The three rules, which need `mutex`. False when the rule does not apply.
    bool routeByProduct(const message::PurchaseResultNotification& notification);
    bool routeToAbandoned(const message::PurchaseResultNotification& notification);
    bool routeToAll(const message::PurchaseResultNotification& notification);

    std::mutex mutex;
    std::vector<Request> unanswered; ///< The latest connection's first, each in order of sending.
    Ticket nextTicket = 0;
    uint64_t connection = 0; ///< How many were lost before the current one.
};

} // namespace tessarine::overlay
