#pragma once

#include "purchase/purchase.h"
#include "runtime/runtime.h"
#include "support/async_call.h"
#include "support/fake_ipc.h"

/// What a client gives its purchases, over a scripted transport.
struct PurchaseRig {
    using Dispatcher = tessarine::overlay::ClientDispatcher;
    using Router = tessarine::overlay::NotificationRouter;

    HRESULT buy(AsyncCall& call, const char* product) {
        const PurchaseArgs request{"client", product, 1, 2};
        latest = std::make_shared<TsOverlayPurchase>(&request, dispatcher, router);
        return latest->startPurchase(&call, nullptr);
    }

    void arrive(const standin::Notification& notification) {
        ipc->incoming.push_back(notification.text());
    }

    /// As if some other task's step had taken it.
    void deliver(const standin::Notification& notification) { ipc->handler(notification.text()); }

    std::shared_ptr<FakeIpc> ipc = std::make_shared<FakeIpc>();
    std::shared_ptr<Dispatcher> dispatcher = std::make_shared<Dispatcher>(ipc);
    std::shared_ptr<Router> router = std::make_shared<Router>();
    std::shared_ptr<void> subscription =
        dispatcher->subscribe<tessarine::overlay::message::PurchaseResultNotification>(
            std::bind_front(&Router::route, router));
    std::shared_ptr<TsOverlayPurchase> latest;
};
