/*
 * Takes InitializationObserver through its steps on a fake IPC whose connection state each test
 * sets. The first call given to start polls the transport, and the calls after it report the
 * outcome that the first one reached. A test steps the calls by hand, in the order it wants to
 * see, so only the racing test needs a second thread.
 */
#include "api/initialization_observer.h"

#include "support/async_call.h"
#include "support/fake_ipc.h"
#include "tessarine_overlay_client.h"

#include <optional>

using namespace tessarine::overlay;

namespace {

struct Initialization : testing::Test {
    Initialization() { ipc->connection = ZMQ_EVENT_CONNECT_RETRIED; }

    void startBoth() {
        ASSERT_EQ(observer->start(&primary), S_OK);
        ASSERT_EQ(observer->start(&subordinate), S_OK);
    }

    // Asks through a new call what the observer now reports, E_PENDING while nothing is decided.
    HRESULT outcomeOfALaterStart() {
        AsyncCall later;
        EXPECT_EQ(observer->start(&later), S_OK);
        return later.step();
    }

    std::shared_ptr<FakeIpc> ipc = std::make_shared<FakeIpc>();
    // Optional, so that a test can destroy it or build it anew with another time limit.
    std::optional<InitializationObserver> observer{std::in_place, ipc, 3600s};
    AsyncCall primary;
    AsyncCall subordinate;
};

} // namespace

TEST_F(Initialization, PrimaryPollsUntilConnectedAndTheOthersOnlyWaitForIt) {
    startBoth();
    EXPECT_EQ(primary.delay(), 0);
    EXPECT_EQ(subordinate.delay(), 0);
    EXPECT_EQ(subordinate.step(), E_PENDING);
    EXPECT_EQ(subordinate.delay(), 10);
    EXPECT_EQ(ipc->openings, 0);

    for (const ConnectionState state : {ConnectionStateUnknown, 0x86U, 0x200U}) {
        ipc->connection = state;
        EXPECT_EQ(primary.step(), E_PENDING);
        EXPECT_EQ(primary.delay(), 10);
    }
    // 0x87 is 0x86 with ZMQ_EVENT_CONNECTED, bit 0, added: that bit counts even among others.
    ipc->connection = 0x87;
    EXPECT_EQ(primary.step(), S_OK);
    EXPECT_EQ(subordinate.step(), S_OK);
    EXPECT_EQ(outcomeOfALaterStart(), S_OK);
    // One for each of the primary's four steps, none for the others.
    EXPECT_EQ(ipc->openings, 4);
}

TEST_F(Initialization, TimeOutIsTestedBeforeTheTransportAndStays) {
    // The limit has passed before the first step, so a connected transport can no longer help.
    observer.emplace(ipc, -1s);
    ipc->connection = ZMQ_EVENT_CONNECTED;
    startBoth();
    EXPECT_EQ(primary.step(), TSO_E_INITIALIZATION_TIMEOUT);
    EXPECT_EQ(outcomeOfALaterStart(), TSO_E_INITIALIZATION_TIMEOUT);
    EXPECT_EQ(ipc->openings, 0);
    EXPECT_THAT(TakeLogLines(), ElementsAre("[error] Initialization task timed out."));
}

TEST_F(Initialization, CancelEndsASubordinateAloneButThePrimaryForAll) {
    startBoth();
    XAsyncCancel(&subordinate);
    EXPECT_EQ(subordinate.status(), E_ABORT);
    EXPECT_EQ(outcomeOfALaterStart(), E_PENDING);

    XAsyncCancel(&primary);
    EXPECT_EQ(primary.status(), E_ABORT);
    EXPECT_EQ(outcomeOfALaterStart(), E_ABORT);
}

TEST_F(Initialization, CancelDuringTheConnectingStepGivesOneOutcome) {
    startBoth();
    ipc->connection = ZMQ_EVENT_CONNECTED;
    // The Cancel completes the call while its step is inside the provider, and the step then finds
    // a connection: completing again would abort.
    ipc->duringProcess = [&] { XAsyncCancel(&primary); };
    EXPECT_EQ(primary.step(), E_ABORT);
    EXPECT_EQ(primary.completions, 1);
    EXPECT_EQ(subordinate.step(), E_ABORT);
}

TEST_F(Initialization, CancelRacingASubordinatesBeginOrStepCompletesItOnce) {
    ipc->connection = ZMQ_EVENT_CONNECTED;
    ASSERT_EQ(observer->start(&primary), S_OK);
    // With the primary done, each later call can end at its first step, where the Cancel has to
    // race it.
    ASSERT_EQ(primary.step(), S_OK);
    for (int round = 0; round < 1000; ++round) {
        AsyncCall call;
        const auto start = [&] { EXPECT_EQ(observer->start(&call), S_OK); };
        const bool racesBegin = round % 2 == 0;
        if (!racesBegin) {
            start();
        }
        std::atomic<bool> running = false;
        std::thread canceller([&] {
            // Repeats the Cancel, since one that comes before Begin finds no call.
            for (running = true; call.completions == 0;) {
                XAsyncCancel(&call);
                std::this_thread::yield();
            }
        });
        while (!running) {
            std::this_thread::yield();
        }
        if (racesBegin) {
            start();
        }
        call.step();
        canceller.join();
        ASSERT_EQ(call.completions, 1);
    }
}

TEST_F(Initialization, TasksOutliveTheClientAndFail) {
    startBoth();
    observer.reset();
    ipc.reset();
    EXPECT_EQ(primary.step(), E_FAIL);
    EXPECT_EQ(subordinate.step(), E_FAIL);
    EXPECT_THAT(TakeLog(), HasSubstr("[error] IpcClient is null."));
}

TEST_F(Initialization, RefusedStepEndsTheTaskWithThatFailure) {
    startBoth();
    // The first step was scheduled before the fault was set, so it runs and fails on scheduling
    // the next. A subordinate's failure stays its own, as the second round's pending outcome
    // shows.
    for (AsyncCall* call : {&subordinate, &primary}) {
        EXPECT_EQ(outcomeOfALaterStart(), E_PENDING);
        XAsyncQueueSetFault(call->queue, XAsyncFaultRefuseWork);
        EXPECT_EQ(call->step(), XASYNC_E_REFUSED);
        EXPECT_THAT(TakeLogLines(), ElementsAre("[error] Failed to schedule async task"));
    }
    EXPECT_EQ(outcomeOfALaterStart(), XASYNC_E_REFUSED);
}

TEST_F(Initialization, StepThatThrowsFailsTheInitialization) {
    startBoth();
    ipc->duringProcess = [] { throw std::bad_alloc(); };
    EXPECT_EQ(primary.step(), E_OUTOFMEMORY);
    EXPECT_EQ(subordinate.step(), E_OUTOFMEMORY);
}

// A share of the context that is given back twice or never shows under AddressSanitizer.
TEST_F(Initialization, FailedBeginLeavesItsOutcomeWhetherOrNotTheProviderRan) {
    // Without a queue XAsyncBegin returns before it calls the provider; with a refusing one,
    // below, Begin runs and its XAsyncSchedule fails.
    XAsyncBlock withoutQueue{};
    EXPECT_EQ(observer->start(&withoutQueue), E_INVALIDARG);
    EXPECT_EQ(outcomeOfALaterStart(), E_UNEXPECTED);

    observer.emplace(ipc, 3600s);
    XAsyncQueueSetFault(primary.queue, XAsyncFaultRefuseWork);
    EXPECT_EQ(observer->start(&primary), XASYNC_E_REFUSED);
    EXPECT_EQ(outcomeOfALaterStart(), XASYNC_E_REFUSED);
}

TEST_F(Initialization, ProvidersRejectAMissingContext) {
    const XAsyncProviderData data{};
    EXPECT_EQ(InitializationObserver::primaryProvider(XAsyncOp::DoWork, &data), E_FAIL);
    EXPECT_EQ(InitializationObserver::subordinateProvider(XAsyncOp::Cleanup, &data), E_FAIL);
    EXPECT_THAT(TakeLog(), HasSubstr("[error] Failed to acquire initialization context."));
}
