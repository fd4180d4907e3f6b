#include "ipc/transport/zmq_ipc.h"

#include "runtime/runtime.h"
#include "support/failed_attempts.h"

#include <random>

using namespace std::string_literals;
using namespace tessarine::overlay;

namespace {

struct Transport : testing::Test {
    void makeClient() {
        client = MakeClientIpc(settings);
        client->setMessageHandler([this](std::string_view text) { received.emplace_back(text); });
    }

    void connect() {
        runtime.emplace(settings.endpoint);
        makeClient();
        ASSERT_TRUE(client->openConnection());
        ASSERT_EQ(runtime->receive(), "hello");
    }

    bool waitForState(bool (*holds)(ConnectionState)) {
        return WaitUntil([&] {
            client->processNextMessage();
            return holds(client->getConnectionState());
        });
    }

    bool waitForFrame() {
        return WaitUntil([&] { return client->processNextMessage(); });
    }

    IpcSettings settings = IpcSettingsBuilder()
                               .setEndpoint(standin::EndpointFor(std::random_device()()))
                               .setHelloMessage("hello")
                               .build();
    std::optional<standin::Runtime> runtime;
    std::vector<std::string> received;
    std::shared_ptr<IIpc> client;
};

const auto SendFailure = testing::StartsWith("[error] Failed to send msg, error:[");

} // namespace

TEST_F(Transport, RefusesFramesUntilOpenedThenQueuesThemForTheRuntime) {
    makeClient();
    EXPECT_FALSE(client->processNextMessage());
    EXPECT_EQ(client->getConnectionState(), ConnectionStateUnknown);
    EXPECT_FALSE(client->send("too early"));
    EXPECT_THAT(TakeLogLines(), ElementsAre(SendFailure));

    ASSERT_TRUE(client->openConnection());
    EXPECT_TRUE(client->send("queued"));
    ASSERT_TRUE(WaitForFailedAttempts(ZmqContext(zmq_ctx_new()).get(), settings.endpoint, 100));
    client->processNextMessage();
    EXPECT_FALSE(IsConnected(client->getConnectionState()));
    EXPECT_FALSE(IsDisconnected(client->getConnectionState()));

    runtime.emplace(settings.endpoint);
    EXPECT_EQ(runtime->receive(), "hello");
    EXPECT_EQ(runtime->receive(), "queued");
}

TEST_F(Transport, HandsOverOneFramePerCall) {
    connect();
    const std::string binary("a\0b", 3);
    runtime->send("");
    runtime->send(binary);
    ASSERT_TRUE(waitForFrame());
    EXPECT_THAT(received, ElementsAre(""));
    ASSERT_TRUE(waitForFrame());
    EXPECT_THAT(received, ElementsAre("", binary));
}

TEST_F(Transport, FollowsTheConnectionAndGreetsEachNewOne) {
    connect();
    std::vector<bool> changes;
    client->setConnectionStateCallback([&](auto state) { changes.push_back(IsConnected(state)); });
    EXPECT_EQ(client->getConnectionState(), 0U) << "only processNextMessage drains the monitor";
    ASSERT_TRUE(waitForState(IsConnected));

    EXPECT_TRUE(client->openConnection());
    EXPECT_TRUE(IsConnected(client->getConnectionState())) << "a second opening changes nothing";

    runtime.reset();
    ASSERT_TRUE(waitForState(IsDisconnected));
    EXPECT_THAT(changes, ElementsAre(true, false));

    runtime.emplace(settings.endpoint);
    EXPECT_EQ(runtime->receive(), "hello");
    ASSERT_TRUE(waitForState(IsConnected));
    EXPECT_TRUE(changes.back());
}

TEST_F(Transport, OneDrainAppliesEveryWaitingEvent) {
    connect();
    runtime.reset();
    runtime.emplace(settings.endpoint);
    ASSERT_EQ(runtime->receive(), "hello");

    std::vector<bool> changes;
    client->setConnectionStateCallback([&](auto state) { changes.push_back(IsConnected(state)); });
    client->processNextMessage();
    ASSERT_GE(changes.size(), 3U) << "connected, lost, and connected again";
    EXPECT_TRUE(IsConnected(client->getConnectionState()));
}

TEST_F(Transport, HeartbeatsNoticeAFrozenRuntime) {
    // A raw socket, because libzmq's own thread would answer the heartbeats.
    const ZmqContext context(zmq_ctx_new());
    zmq_ctx_set(context.get(), ZMQ_BLOCKY, 0);
    const ZmqSocket frozen(zmq_socket(context.get(), ZMQ_STREAM));
    ASSERT_EQ(zmq_bind(frozen.get(), settings.endpoint.c_str()), 0);

    settings.heartbeatInterval = 10;
    settings.heartbeatTimeout = 100;
    makeClient();
    bool lost = false;
    client->setConnectionStateCallback([&](auto state) { lost = lost || IsDisconnected(state); });
    ASSERT_TRUE(client->openConnection());

    // The ZMTP 3.1 greeting and READY command of a SERVER socket are all that it ever says.
    std::string handshake = "\xff\0\0\0\0\0\0\0\0\x7f\3\1NULL"s;
    handshake.resize(64);
    handshake += "\4\x1c\5READY\x0bSocket-Type\0\0\0\6SERVER"s;
    ZmqFrame frame;
    ASSERT_TRUE(WaitUntil([&] { return frame.receive(frozen.get()); }));
    zmq_send(frozen.get(), frame.bytes().data(), frame.bytes().size(), ZMQ_SNDMORE);
    zmq_send(frozen.get(), handshake.data(), handshake.size(), 0);

    std::string heard;
    ASSERT_TRUE(WaitUntil([&] {
        heard += frame.receive(frozen.get()) ? frame.bytes() : "";
        return heard.find("PING") != std::string::npos;
    }));
    EXPECT_TRUE(WaitUntil([&] {
        client->processNextMessage();
        return lost;
    }));
}

TEST_F(Transport, BrokenConnectionDeliversTheHiccupText) {
#ifdef ZMQ_HICCUP_MSG
    settings.hiccupMessage = "hiccup";
    connect();
    runtime.reset();
    ASSERT_TRUE(waitForFrame());
    EXPECT_THAT(received, ElementsAre("hiccup"));
#else
    GTEST_SKIP() << "this libzmq has no hiccup option";
#endif
}

TEST_F(Transport, FrameOverTheLimitDropsTheConnection) {
    settings.maxMessageSize = 1000;
    connect();
    runtime->send(std::string(1000, 'x'));
    ASSERT_TRUE(waitForFrame());
    runtime->send(std::string(1001, 'x'));
    ASSERT_TRUE(waitForState(IsDisconnected));
    EXPECT_THAT(received, ElementsAre(std::string(1000, 'x')));
}

TEST_F(Transport, WithHeartbeatsUnreadFramesNeverStopTheInput) {
    settings.heartbeatInterval = 1000;
    settings.heartbeatTimeout = 600'000;
    connect();
    // Far more than the queues and the system's buffers hold, so stopped input would fail a send.
    constexpr size_t Count = 8000;
    const std::string frame(8192, 'x');
    for (size_t i = 0; i < Count; ++i) {
        ASSERT_TRUE(runtime->send(frame)) << "frame " << i;
    }
    for (size_t i = 0; i < Count; ++i) {
        ASSERT_TRUE(waitForFrame()) << "frame " << i;
    }
}

TEST_F(Transport, ClosingIsFinalAndWaitsForNoQueuedFrame) {
    connect();
    runtime.reset();
    ASSERT_TRUE(waitForState(IsDisconnected));
    const ConnectionState last = client->getConnectionState();
    ASSERT_TRUE(client->send("never sent"));

    client->closeConnection();
    client->closeConnection();
    EXPECT_FALSE(client->openConnection());
    EXPECT_FALSE(client->processNextMessage());
    EXPECT_EQ(client->getConnectionState(), last);
    EXPECT_THAT(TakeLogLines(), IsEmpty());
    EXPECT_FALSE(client->send("closed"));
}

TEST_F(Transport, ClosesThoughTheMonitorsQueueIsFull) {
    // A listening end, because a connecting one causes events only as its peer comes and goes.
    ZmqIpc server(settings, ZMQ_SERVER);
    ASSERT_TRUE(server.openConnection());
    const ZmqContext context(zmq_ctx_new());
    zmq_ctx_set(context.get(), ZMQ_BLOCKY, 0);

    // The queue holds 2000 events and a visit causes three. When it is full, greetings stop.
    constexpr int SureVisits = 600;
    bool greeted = true;
    for (int visit = 0; greeted; ++visit) {
        ASSERT_LT(visit, 5000) << "the queue is not bounded";
        const ZmqSocket visitor(zmq_socket(context.get(), ZMQ_CLIENT));
        const int timeoutMs = visit < SureVisits ? static_cast<int>(Patience / 1ms) : 1000;
        zmq_setsockopt(visitor.get(), ZMQ_RCVTIMEO, &timeoutMs, sizeof timeoutMs);
        zmq_connect(visitor.get(), settings.endpoint.c_str());
        greeted = zmq_recv(visitor.get(), nullptr, 0, 0) >= 0;
        ASSERT_TRUE(greeted || visit >= SureVisits);
    }
    server.closeConnection();
    EXPECT_THAT(TakeLogLines(), IsEmpty());
}

TEST_F(Transport, EmptyEndpointNeverOpensAndLogsNothing) {
    settings.endpoint.clear();
    makeClient();
    EXPECT_FALSE(client->openConnection());
    EXPECT_FALSE(client->openConnection());
    EXPECT_EQ(client->getConnectionState(), 0U);
    EXPECT_THAT(TakeLogLines(), IsEmpty());
}

TEST_F(Transport, FailedOptionEndsTheTransportQuietly) {
    settings.metadata = {"not a property"};
    makeClient();
    EXPECT_FALSE(client->openConnection());
    EXPECT_EQ(client->getConnectionState(), ConnectionStateUnknown);
    client.reset();
    EXPECT_THAT(TakeLogLines(), IsEmpty());
}

TEST_F(Transport, SocketThatCannotBeMadeIsLoggedAndLeavesADeadTransport) {
    ZmqIpc dead({}, -1);
    EXPECT_FALSE(dead.openConnection());
    EXPECT_FALSE(dead.send("text"));
    EXPECT_THAT(
        TakeLogLines(),
        ElementsAre("[error] Failed to create client socket:[Invalid argument]",
                    "[error] Failed to start connection monitor:[Failed to set up socket monitor]",
                    SendFailure));
}

TEST_F(Transport, ServerEndTellsItsPeersApartAndHearsThemLeave) {
    ZmqIpc server(
        {.endpoint = settings.endpoint, .metadata = {"X-Role:test"}, .disconnectMessage = "bye"},
        ZMQ_SERVER);
    const auto serve = [&] { return WaitUntil([&] { return server.processNextMessage(); }); };
    ASSERT_TRUE(server.openConnection());
    makeClient();
    ASSERT_TRUE(client->openConnection());
    ASSERT_TRUE(serve());
    EXPECT_THAT(
        TakeLogLines(),
        ElementsAre("[warning] No message handler has been set. Messages are being discarded."));

    std::string heard;
    uint32_t peer = 0;
    server.setMessageHandler([](std::string_view) { ADD_FAILURE() << "this one was replaced"; });
    server.setRoutedMessageHandler([&](std::string_view text, uint32_t id) {
        heard = text;
        peer = id;
    });
    client->send("question");
    ASSERT_TRUE(serve());
    EXPECT_FALSE(server.sendTo("to nobody", 0));
    EXPECT_TRUE(server.sendTo("answer to " + heard, peer));
    ASSERT_TRUE(waitForFrame());
    EXPECT_THAT(received, ElementsAre("answer to question"));

    client.reset();
    ASSERT_TRUE(serve());
    EXPECT_EQ(heard, "bye");
}
