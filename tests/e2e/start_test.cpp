#include "e2e/game_fixture.h"

#include <cstdlib>

using Start = Game;
using StartDeathTest = Game;

TEST_F(Start, LaterStartsJoinTheFirstAndTheLastReleaseTearsDown) {
    connect();
    AsyncCall joined;
    ASSERT_EQ(start(&joined), S_OK);
    EXPECT_EQ(joined.step(), S_OK);
    EXPECT_THAT(TakeLogLines(), ElementsAre("[info] Connection to runtime already established"));

    TsOverlayClientFinalize();
    EXPECT_TRUE(hasClient());
    TsOverlayClientFinalize();
    TsOverlayClientFinalize();
    EXPECT_THAT(TakeLogLines(), ElementsAre("[info] Finalizing Overlay Client"));
    EXPECT_FALSE(hasClient());

    connect();
}

TEST_F(Start, WithoutARuntimeItTimesOutAfterFiveSeconds) {
    const auto before = std::chrono::steady_clock::now();
    AsyncCall call(XAsyncQueueWorkers);
    ASSERT_EQ(start(&call), S_OK);
    EXPECT_EQ(call.wait(), static_cast<HRESULT>(0xAFA10008));
    EXPECT_GE(std::chrono::steady_clock::now() - before, 5s);
}

TEST_F(Start, NullArgumentsAreRejectedButANullBlockCounts) {
    AsyncCall untouched;
    EXPECT_EQ(TsOverlayClientInitializeAsyncEx(nullptr, &untouched), E_INVALIDARG);
    EXPECT_FALSE(untouched.internal.begun);
    EXPECT_THAT(TakeLogLines(), IsEmpty());
    EXPECT_FALSE(hasClient());

    EXPECT_EQ(start(nullptr), S_OK);
    connect();
    TsOverlayClientFinalize();
    EXPECT_TRUE(hasClient());
}

TEST_F(Start, FailedStartIsNotCountedAndItsClientServesTheNext) {
    XAsyncBlock refused{};
    EXPECT_EQ(start(&refused), E_INVALIDARG);
    TsOverlayClientFinalize();
    EXPECT_TRUE(hasClient());

    AsyncCall next;
    ASSERT_EQ(start(&next), S_OK);
    EXPECT_EQ(next.step(), E_UNEXPECTED);
    EXPECT_EQ(start(&refused), E_INVALIDARG);
    EXPECT_TRUE(hasClient());
    TsOverlayClientFinalize();
    EXPECT_FALSE(hasClient());
}

TEST_F(Start, CallbackInsideTheStartMayReleaseTheClient) {
    runtime.emplace(endpoint);
    AsyncCall call(XAsyncQueueImmediate);
    call.onCompleted = TsOverlayClientFinalize;
    EXPECT_EQ(start(&call), S_OK);
    EXPECT_EQ(call.status(), S_OK);
    EXPECT_FALSE(hasClient());
}

TEST_F(Start, CallbacksInsideExportsMayBuyAndRelease) {
    runtime.emplace(endpoint);
    std::thread answerer([&] {
        EXPECT_EQ(runtime->receive(), hello);
        for (const char* product : {"gem", "sword"}) {
            EXPECT_EQ(nextRequestedProduct(), product);
            runtime->send(standin::Notification{4, product}.text());
        }
    });
    AsyncCall started(XAsyncQueueImmediate);
    AsyncCall first(XAsyncQueueImmediate);
    AsyncCall second(XAsyncQueueImmediate);
    started.onCompleted = [&] { EXPECT_EQ(buy(&first, "gem"), S_OK); };
    first.onCompleted = [&] { EXPECT_EQ(buy(&second, "sword"), S_OK); };
    second.onCompleted = TsOverlayClientFinalize;
    EXPECT_EQ(start(&started), S_OK);
    answerer.join();
    EXPECT_EQ(first.status(), S_OK);
    EXPECT_EQ(second.status(), S_OK);
    EXPECT_FALSE(hasClient());
}

TEST_F(StartDeathTest, ProcessExitsCleanlyWithoutReleasing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto exitConnected = [&] {
        connect();
        std::exit(HasFailure() ? 1 : 42);
    };
    EXPECT_EXIT(exitConnected(), testing::ExitedWithCode(42), "");
}
