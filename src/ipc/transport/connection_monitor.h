#pragma once

#include "ipc/transport/connection_state.h"
#include "ipc/transport/zmq_handles.h"

#include <atomic>
#include <string>

namespace tessarine::overlay {

/// Keeps a socket's `ConnectionState`. Only `getState` may run beside another operation.
///
/// Events wait in ZeroMQ until they are drained. A full queue blocks ZeroMQ's I/O thread, which
/// once freed sleeps as long again, so failed attempts to connect are not watched.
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
