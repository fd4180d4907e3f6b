#pragma once

#include "ipc/transport/connection_state.h"

#include <cstdint>
#include <functional>
#include <string_view>
#include <variant>

namespace tessarine::overlay {

using TransportHandler = std::variant<std::monostate, std::function<void(std::string_view)>,
                                      std::function<void(std::string_view, uint32_t)>>;

/// Carries texts, one to a frame, and never waits for the peer.
///
/// The three setters take no lock: call them before the transport is shared. The rest may be called
/// from any thread, but not from the handler or the callback, which run under the transport's lock.
struct IIpc {
    virtual ~IIpc() = default;

    /// Starts connecting, once. True does not mean that the peer is there.
    virtual bool openConnection() noexcept = 0;

    virtual void setConnectionStateCallback(const ConnectionStateCallback& callback) = 0;

    /// The word as the last `processNextMessage` left it.
    virtual ConnectionState getConnectionState() = 0;

    /// Brings the connection state up to date, then hands at most one frame to the handler, on this
    /// thread. Returns whether there was a frame.
    virtual bool processNextMessage() = 0;

    virtual bool sendTo(std::string_view data, uint32_t routingId) = 0;

    /// True when the frame was queued; it leaves whenever a connection stands.
    virtual bool send(std::string_view data) = 0;

    /// Either handler replaces the other. The view is valid only during the call.
    virtual void
    setRoutedMessageHandler(const std::function<void(std::string_view, uint32_t)>& handler) = 0;
    virtual void setMessageHandler(const std::function<void(std::string_view)>& handler) = 0;

    /// Final. Frames still queued are dropped.
    virtual void closeConnection() = 0;
};

} // namespace tessarine::overlay
