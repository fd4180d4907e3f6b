#include "ipc/transport/connection_monitor.h"

#include "runtime/runtime.h"
#include "support/failed_attempts.h"

#include <random>

using namespace tessarine::overlay;

TEST(ConnectionState, ConnectAndDisconnectClearEachOtherAndOtherBitsAccumulate) {
    const struct {
        ConnectionState before;
        uint16_t event;
        ConnectionState after;
    } cases[] = {
        {0x86, ZMQ_EVENT_CONNECTED, 0x87},
        {0x85, ZMQ_EVENT_DISCONNECTED, 0x284},
        {0x204, ZMQ_EVENT_CONNECTED, 0x5},
        {0x0, ZMQ_EVENT_DISCONNECTED, 0x200},
        {0x200, ZMQ_EVENT_CONNECT_RETRIED, 0x204},
        {0x1, ZMQ_EVENT_CLOSE_FAILED, 0x101},
        {0x1, ZMQ_EVENT_MONITOR_STOPPED, 0x1},
        {0x1, ZMQ_EVENT_HANDSHAKE_SUCCEEDED, 0x1},
        {0x0, 0x3, 0x0},
    };
    for (const auto& [before, event, after] : cases) {
        EXPECT_EQ(ApplyMonitorEvent(before, event), after) << before << " and " << event;
    }
}

TEST(ConnectionMonitor, ThrowsWhenTheSocketCannotBeWatched) {
    const ZmqContext context(zmq_ctx_new());
    EXPECT_THAT([&] { const ConnectionMonitor monitor(context.get(), nullptr, {}); },
                testing::ThrowsMessage<std::runtime_error>("Failed to set up socket monitor"));
}

TEST(ConnectionMonitor, FailedAttemptsNeitherCountAsALossNorPileUp) {
    const std::string endpoint = standin::EndpointFor(std::random_device()());
    const ZmqContext context(zmq_ctx_new());
    zmq_ctx_set(context.get(), ZMQ_BLOCKY, 0);
    const ZmqSocket socket = MakeImpatientClient(context.get());
    zmq_setsockopt(socket.get(), ZMQ_HELLO_MSG, "hello", 5);
    ConnectionMonitor monitor(context.get(), socket.get(), [](ConnectionState) {});
    zmq_connect(socket.get(), endpoint.c_str());

    ASSERT_TRUE(WaitForFailedAttempts(context.get(), endpoint, 10));
    monitor.processEvents();
    EXPECT_EQ(monitor.getState(), 0U);

    // The queue holds 2000 events and an attempt causes two. A full queue blocks the I/O thread,
    // which the witness shares.
    ASSERT_TRUE(WaitForFailedAttempts(context.get(), endpoint, 1500));
    standin::Runtime runtime(endpoint);
    EXPECT_EQ(runtime.receive(), "hello");
}
