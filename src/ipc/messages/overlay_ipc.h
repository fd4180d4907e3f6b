#pragma once

#include "ipc/messages/message_json.h"
#include "ipc/transport/ipc.h"
#include "logging/logger.h"

#include <map>
#include <memory>
#include <tuple>
#include <utility>
#include <variant>

namespace tessarine::overlay {

struct ClientTag {};

template <class MessageSet, class Side>
class OverlayIpc;

/// The JSON codec between a transport's texts and typed messages.
///
/// The transport keeps calling `onMessage`: close its connection before destroying the codec.
template <class... Messages, class Side>
class OverlayIpc<std::tuple<Messages...>, Side> {
public:
    using MessageSet = std::tuple<Messages...>;
    using MessageHandler = std::variant<std::function<void(Messages)>...>;

    explicit OverlayIpc(std::shared_ptr<IIpc> ipcClient) : ipcClient(std::move(ipcClient)) {
        this->ipcClient->setMessageHandler([this](std::string_view text) { onMessage(text); });
    }
    OverlayIpc(const OverlayIpc&) = delete;
    OverlayIpc& operator=(const OverlayIpc&) = delete;

    /// Takes no lock: register before the connection is opened.
    void registerHandler(int32_t key, MessageHandler handler) {
        handlers.insert_or_assign(key, std::move(handler));
    }

    /// Delivers one received text to its handler, or drops it.
    void onMessage(std::string_view text) noexcept {
        if (text.empty()) {
            WriteLog(LogLevel::Error, "Empty data returned from transport.");
        } else if (text.size() > MaxTextBytes) {
            WriteLog(LogLevel::Error, "Message size exceeds the limit.");
        } else {
            try {
                decode(text);
            } catch (const std::exception& error) {
                WriteLog(LogLevel::Error, "Failed to handle message:[{}]", error.what());
            }
        }
    }

    /// Whether the transport took the text. Throws when the message cannot be serialised.
    template <class T>
    bool send(T message) {
        return ipcClient->send(ToText(message));
    }

    const std::shared_ptr<IIpc> ipcClient;

private:
    static constexpr size_t MaxTextBytes = 0x4000000;

    void decode(std::string_view text) {
        if (!nlohmann::json::accept(text)) {
            WriteLog(LogLevel::Error, "Invalid JSON message supplied.");
            return;
        }
        // Never copy or dump this value: both recurse as deep as the peer chose to nest it.
        const nlohmann::json json = nlohmann::json::parse(text);
        if (!json.contains("messageType")) {
            return;
        }
        const auto key = static_cast<int32_t>(message::ReadMessageType(json));
        const auto found = handlers.find(key);
        if (found == handlers.end()) {
            WriteLog(LogLevel::Warning, "No registered message handler for message id:[{}]", key);
            return;
        }
        callHandler(json, found->second);
    }

    static void callHandler(const nlohmann::json& json, const MessageHandler& handler) {
        std::visit([&]<class T>(const std::function<void(T)>& call) { call(json.get<T>()); },
                   MessageHandler(handler));
    }

    std::map<int32_t, MessageHandler> handlers;
};

using ClientOverlayIpc =
    OverlayIpc<std::tuple<message::Hello, message::Disconnect, message::PurchaseRequest,
                          message::PurchaseResultNotification, message::Hiccup,
                          message::CancelWorkflowRequest>,
               ClientTag>;
using MessageHandler = ClientOverlayIpc::MessageHandler;

} // namespace tessarine::overlay
