#pragma once

#include "ipc/messages/overlay_ipc.h"

#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <utility>
#include <vector>

namespace tessarine::overlay {

/// Hands each decoded message to the subscribers of its type, in the order of subscription.
///
/// Callbacks run under the transport's mutex and the dispatcher's, so they must call neither.
template <class Codec>
class Dispatcher {
public:
    using MessageHandler = typename Codec::MessageHandler;

    explicit Dispatcher(std::shared_ptr<IIpc> ipcClient) : ipc(std::move(ipcClient)) {
        std::apply([this](const auto&... defaults) { (this->forwardType(defaults), ...); },
                   typename Codec::MessageSet{});
    }

    /// The subscription lasts as long as the returned handle.
    template <class T>
    [[nodiscard]] std::shared_ptr<MessageHandler> subscribe(std::function<void(T)> callback) {
        const std::lock_guard lock(subscriberMutex);
        auto handler = std::make_shared<MessageHandler>(std::move(callback));
        subscribers[keyOf(T{})].push_back(handler);
        return handler;
    }

    template <class T>
    void publish(const T& message) {
        const std::unique_lock lock(subscriberMutex);
        const auto found = subscribers.find(keyOf(message));
        if (found == subscribers.end()) {
            return;
        }
        for (const auto& entry : found->second) {
            const auto handler = entry.lock();
            if (const auto* callback = std::get_if<std::function<void(T)>>(handler.get())) {
                (*callback)(message);
            }
        }
        removeExpired(lock, found->second);
    }

    Codec ipc;

private:
    template <class T>
    static uint64_t keyOf(const T& message) {
        return static_cast<uint64_t>(message.messageType);
    }

    template <class T>
    void forwardType(const T& defaults) {
        ipc.registerHandler(static_cast<int32_t>(defaults.messageType),
                            std::function<void(T)>([this](const T& message) { publish(message); }));
    }

    template <class E>
    static void removeExpired(const std::unique_lock<std::mutex>& /*held*/,
                              std::vector<std::weak_ptr<E>>& list) {
        std::erase_if(list, [](const auto& entry) { return entry.expired(); });
    }

    std::map<uint64_t, std::vector<std::weak_ptr<MessageHandler>>> subscribers;
    std::mutex subscriberMutex;
};

using ClientDispatcher = Dispatcher<ClientOverlayIpc>;

} // namespace tessarine::overlay
