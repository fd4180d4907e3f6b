#pragma once

#include "ipc/transport/connection_state.h"
#include "ipc/transport/zmq_handles.h"

#include <atomic>
#include <string>

namespace tessarine::overlay {

/// Keeps a socket's `ConnectionState`. Only `getState` may run beside another operation.
///
/// Events wait in ZeroMQ until they are drained. Their queue is bounded on purpose: when it is full
/// reconnection pauses until the next drain, and memory does not grow while the peer is away.
class ConnectionMonitor {
public:
    /// `callback` is told when a connection comes or goes. Throws `std::runtime_error`.
    ConnectionMonitor(void* context, void* socket, ConnectionStateCallback callback);

    /// Applies every event that is waiting.
    void processEvents();

    /// Freezes the word. The context cannot end until this has run or the monitor is gone.
    void stop() { monitorSocket.reset(); }

    ConnectionState getState() const { return state.load(); }

private:
    ZmqSocket monitorSocket;
    std::string endpoint;
    ConnectionStateCallback callback;
    std::atomic<ConnectionState> state = 0;
};

} // namespace tessarine::overlay
