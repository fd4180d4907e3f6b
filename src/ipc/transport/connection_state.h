#pragma once

#include <zmq.h>

#include <cstdint>
#include <functional>

namespace tessarine::overlay {

/// The `ZMQ_EVENT_*` bits seen so far. Connected and disconnected clear each other; a word with
/// neither means that no connection has been reported yet.
using ConnectionState = uint32_t;
using ConnectionStateCallback = std::function<void(ConnectionState)>;

/// The word of a transport without a monitor.
constexpr ConnectionState ConnectionStateUnknown = 0xFFFFFFFF;

constexpr bool IsConnected(ConnectionState state) {
    return state != ConnectionStateUnknown && (state & ZMQ_EVENT_CONNECTED) != 0;
}

/// Also true for `ConnectionStateUnknown`.
constexpr bool IsDisconnected(ConnectionState state) {
    return (state & ZMQ_EVENT_DISCONNECTED) != 0;
}

constexpr ConnectionState ApplyMonitorEvent(ConnectionState state, uint16_t event) {
    switch (event) {
    case ZMQ_EVENT_CONNECTED:
    case ZMQ_EVENT_DISCONNECTED:
        return (state & ~ConnectionState{ZMQ_EVENT_CONNECTED | ZMQ_EVENT_DISCONNECTED}) | event;
    case ZMQ_EVENT_CONNECT_DELAYED:
    case ZMQ_EVENT_CONNECT_RETRIED:
    case ZMQ_EVENT_LISTENING:
    case ZMQ_EVENT_BIND_FAILED:
    case ZMQ_EVENT_ACCEPTED:
    case ZMQ_EVENT_ACCEPT_FAILED:
    case ZMQ_EVENT_CLOSED:
    case ZMQ_EVENT_CLOSE_FAILED:
        return state | event;
    default:
        return state;
    }
}

} // namespace tessarine::overlay
