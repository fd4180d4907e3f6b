#pragma once

#include "ipc/transport/zmq_handles.h"
#include "support/testing.h"

/// A CLIENT socket that tries again as fast as it can.
inline tessarine::overlay::ZmqSocket MakeImpatientClient(void* context) {
    tessarine::overlay::ZmqSocket socket(zmq_socket(context, ZMQ_CLIENT));
    const int intervalMs = 1;
    zmq_setsockopt(socket.get(), ZMQ_RECONNECT_IVL, &intervalMs, sizeof intervalMs);
    return socket;
}

/// Waits until a new socket has failed `count` times to reach the endpoint. Our monitor is not told
/// of failed attempts, so this socket bears witness for those that began before it.
[[nodiscard]] inline bool WaitForFailedAttempts(void* context, const std::string& endpoint,
                                                int count) {
    const auto witness = MakeImpatientClient(context);
    const tessarine::overlay::ZmqSocket events(zmq_socket(context, ZMQ_PAIR));
    const std::string address = "inproc://witness." + std::to_string(count);
    zmq_socket_monitor(witness.get(), address.c_str(), ZMQ_EVENT_CONNECT_RETRIED);
    zmq_connect(events.get(), address.c_str());
    zmq_connect(witness.get(), endpoint.c_str());

    constexpr int FramesPerEvent = 2;
    int missing = count * FramesPerEvent;
    const auto takeFrame = [&] { return zmq_recv(events.get(), nullptr, 0, ZMQ_DONTWAIT) >= 0; };
    while (missing > 0 && WaitUntil(takeFrame)) {
        --missing;
    }
    // An event that finds its reader gone would block the context's I/O thread.
    zmq_socket_monitor(witness.get(), nullptr, 0);
    return missing == 0;
}
