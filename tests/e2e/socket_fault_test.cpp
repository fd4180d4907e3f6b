// Windows only. Each of these faults aborts the process on a libzmq that setup has not edited.
#include "e2e/game_fixture.h"
#include "unix_sockets/unix_sockets.h"

using standin::UnixSocketFault;
using SocketFault = Game;

TEST_F(SocketFault, PurchaseWorksThoughTheTemporaryFolderCannotHoldASocket) {
    runtime.emplace(endpoint);
    for (const auto kind : {UnixSocketFault::BindFails, UnixSocketFault::PairConnectFails}) {
        SCOPED_TRACE(kind);
        const UnixSocketFault fault(kind);
        ASSERT_NO_FATAL_FAILURE(connect());
        EXPECT_GT(fault.hits(), 0);

        AsyncCall call;
        ASSERT_EQ(buy(&call), S_OK);
        ASSERT_EQ(nextRequestedProduct(), "gem");
        runtime->send(standin::Notification{4, "gem"}.text());
        EXPECT_EQ(call.finish(), S_OK);
        TsOverlayClientFinalize();
    }
}

TEST_F(SocketFault, StartTimesOutWhenConnectionsAreRefusedLate) {
    const UnixSocketFault fault(UnixSocketFault::RefusedLate);
    AsyncCall call(XAsyncQueueWorkers);
    ASSERT_EQ(start(&call), S_OK);
    EXPECT_EQ(call.wait(), TSO_E_INITIALIZATION_TIMEOUT);
    EXPECT_TRUE(WaitUntil([&] { return fault.hits() > 1; })) << "it must go on trying";
}
