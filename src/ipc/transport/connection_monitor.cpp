#include "ipc/transport/connection_monitor.h"

#include <cstring>
#include <format>
#include <optional>
#include <stdexcept>
#include <utility>

namespace tessarine::overlay {
namespace {

// Failed attempts go on for as long as the peer is away, and would fill the queue between drains.
constexpr int WatchedEvents =
    ZMQ_EVENT_ALL & ~(ZMQ_EVENT_CONNECT_DELAYED | ZMQ_EVENT_CONNECT_RETRIED | ZMQ_EVENT_CLOSED);

std::optional<uint16_t> ReceiveEvent(void* monitorSocket) {
    ZmqFrame header;
    if (!header.receive(monitorSocket)) {
        return std::nullopt;
    }
    uint16_t event = 0;
    std::memcpy(&event, header.bytes().data(), sizeof event);

    ZmqFrame address;
    return address.receive(monitorSocket) ? std::optional(event) : std::nullopt;
}

} // namespace

ConnectionMonitor::ConnectionMonitor(void* context, void* socket, ConnectionStateCallback callback)
    : endpoint(std::format("inproc://monitor.{:x}", reinterpret_cast<uintptr_t>(this))),
      callback(std::move(callback)) {
    if (zmq_socket_monitor(socket, endpoint.c_str(), WatchedEvents) != 0) {
        throw std::runtime_error("Failed to set up socket monitor");
    }
    monitorSocket.reset(zmq_socket(context, ZMQ_PAIR));
    if (!monitorSocket) {
        throw std::runtime_error("Failed to create monitor socket");
    }
    if (zmq_connect(monitorSocket.get(), endpoint.c_str()) != 0) {
        throw std::runtime_error("Failed to connect monitor socket");
    }
}

void ConnectionMonitor::processEvents() {
    while (monitorSocket) {
        const auto event = ReceiveEvent(monitorSocket.get());
        if (!event) {
            return;
        }
        const ConnectionState previous = state.load();
        const ConnectionState next = ApplyMonitorEvent(previous, *event);
        if (IsConnected(previous) != IsConnected(next)) {
            callback(next);
        }
        state.store(next);
    }
}

} // namespace tessarine::overlay
