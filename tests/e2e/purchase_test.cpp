/*
 * Buys through the exports against a runtime on a real socket, and checks what is sent, how each
 * purchase ends and how its result is read. A test begins connected, with the hello read. It then
 * plays both sides in turn: it buys, receives the request, sends a notification and steps the call
 * until the outcome shows. Since frames keep their order, a later frame can prove that an earlier
 * one was handled or never sent.
 */
#include "e2e/game_fixture.h"
#include "support/rubbish.h"

using standin::Notification;

namespace {

struct Buying : Game {
    void SetUp() override { connect(); }

    // Receiving the request proves that it has left before the test stops the runtime or answers.
    void buyAndAwaitRequest(const char* product = "gem") {
        ASSERT_EQ(buy(&call, product), S_OK);
        ASSERT_EQ(nextRequestedProduct(), product);
    }

    void stopRuntimeAndStepUntilNoticed() {
        runtime.reset();
        // A step asks for 10 ms while it simply waits for an answer; another delay means that it
        // has seen the connection go.
        ASSERT_TRUE(WaitUntil([&] { return call.step() != E_PENDING || call.delay() != 10; }));
        ASSERT_EQ(call.delay(), 194);
    }

    /// Returns once the client's socket is connected again.
    void restartRuntime() {
        runtime.emplace(endpoint);
        // A new connection brings a new hello, which would otherwise be taken for the next
        // request.
        ASSERT_EQ(runtime->receive(), hello);
    }

    /// Frames keep their order, so the marker comes first only if nothing else was sent.
    void expectNothingMoreWasSent() {
        AsyncCall marker;
        ASSERT_EQ(buy(&marker, "marker"), S_OK);
        EXPECT_EQ(nextRequestedProduct(), "marker");
    }

    HRESULT read(size_t size) {
        return TsOverlayGetPurchaseResult(&call, size, buffer, &result, &used);
    }

    AsyncCall call;
    // Aligned because the tests read a PurchaseResult at its start.
    alignas(PurchaseResult) char buffer[128] = {};
    PurchaseResult* result = nullptr;
    size_t used = 0;
};

} // namespace

TEST_F(Buying, RequestLeavesAtOnceAndEachFinalStateComesBackWithItsBlock) {
    const std::pair<int32_t, uint32_t> cases[] = {{1, 0xAFA10006}, {2, 0x80004005}, {4, 0}};
    for (const auto& [state, code] : cases) {
        SCOPED_TRACE(state);
        const auto expected = static_cast<HRESULT>(code);
        ASSERT_EQ(buy(&call, "sample-product"), S_OK);
        EXPECT_EQ(runtime->receive(),
                  R"({"errorCode":0,"messageType":4,"oauthClientId":"sample-client",)"
                  R"("productId":"sample-product","productQuantity":2,"regionCode":0,)"
                  R"("titleId":905,"version":1})");
        const std::string order = std::format("order-{}", state);
        runtime->send(Notification{state, "sku", order, "E1"}.text());
        EXPECT_EQ(call.finish(), expected);

        size_t size = 0;
        ASSERT_EQ(TsOverlayGetPurchaseResultSize(&call, &size), S_OK);
        // The lengths of sku, order-1 and E1, and 27 bytes that come on top of the text; 39 in
        // all.
        EXPECT_EQ(size, 3U + 7 + 2 + 27);
        EXPECT_EQ(read(size), expected);
        EXPECT_EQ(used, size);
        const auto* block = reinterpret_cast<PurchaseResult*>(buffer);
        // A failed purchase fills the buffer but yields no pointer.
        EXPECT_EQ(result, expected == S_OK ? block : nullptr);
        EXPECT_STREQ(block->productId, "sku");
        EXPECT_EQ(block->globalOrderId, order);
        EXPECT_STREQ(block->webApplicationErrorCode, "E1");
    }
}

TEST_F(Buying, RubbishIsDroppedAndTheNextGoodFrameServed) {
    AsyncCall onWorkers(XAsyncQueueWorkers);
    ASSERT_EQ(buy(&onWorkers), S_OK);
    for (const Rubbish& rubbish : RubbishFrames()) {
        ASSERT_TRUE(runtime->send(rubbish.frame));
    }
    // Behind all the rubbish, so it is served only if that did not end the purchase or the
    // connection.
    runtime->send(Notification{4, "gem"}.text());
    EXPECT_EQ(onWorkers.wait(), S_OK);
}

TEST_F(Buying, CancelSendsTheLastWorkflowIdAndOnlyAsks) {
    buyAndAwaitRequest();
    XAsyncCancel(&call);
    // The ID is 0 until a notification has named a workflow.
    EXPECT_EQ(runtime->receive(), R"({"messageType":21,"version":1,"workflowId":0})");

    runtime->send(Notification{.state = 3, .productId = "gem", .workflowId = 77}.text());
    // State 3 ends nothing, so a log line is the sign that the notification was read.
    ASSERT_TRUE(WaitUntil([&] { return call.step() != E_PENDING || !TakeLog().empty(); }));
    XAsyncCancel(&call);
    EXPECT_EQ(runtime->receive(), R"({"messageType":21,"version":1,"workflowId":77})");
    EXPECT_EQ(call.step(), E_PENDING);

    runtime->send(Notification{4, "gem"}.text());
    EXPECT_EQ(call.finish(), S_OK);
}

TEST_F(Buying, RestartIsRiddenOutWithNoRequestSentTwice) {
    buyAndAwaitRequest();
    stopRuntimeAndStepUntilNoticed();
    restartRuntime();
    EXPECT_EQ(call.step(), E_PENDING);
    runtime->send(Notification{4, "gem"}.text());
    EXPECT_EQ(call.finish(), S_OK);
    expectNothingMoreWasSent();
}

TEST_F(Buying, PurchaseThatARestartForgotDoesNotTakeTheNextOnesAnswer) {
    buyAndAwaitRequest();
    runtime.reset();
    restartRuntime();
    // Both purchases are for a gem, so the answer fits either by product.
    AsyncCall again;
    ASSERT_EQ(buy(&again), S_OK);
    ASSERT_EQ(nextRequestedProduct(), "gem");
    runtime->send(Notification{4, "gem"}.text());
    // Steps the older purchase as well, to give it the chance to take the answer wrongly.
    ASSERT_TRUE(WaitUntil([&] { return again.step() != E_PENDING || call.step() != E_PENDING; }));
    ASSERT_EQ(call.step(), E_PENDING);
    EXPECT_EQ(again.finish(), S_OK);

    // The older purchase is still open and gets the next answer.
    runtime->send(Notification{1, "gem"}.text());
    EXPECT_EQ(call.finish(), TSO_E_PURCHASE_ENDED) << "the runtime had remembered it after all";
}

TEST_F(Buying, RuntimeThatStaysAwayEndsItAfterFourWaits) {
    buyAndAwaitRequest();
    stopRuntimeAndStepUntilNoticed();
    EXPECT_EQ(call.finish(), static_cast<HRESULT>(0xAFA10007));
    EXPECT_THAT(TakeLogLines(), ElementsAre("[info] Attempting to reconnect to Overlay Runtime 1.",
                                            "[info] Attempting to reconnect to Overlay Runtime 2.",
                                            "[info] Attempting to reconnect to Overlay Runtime 3.",
                                            "[info] Attempting to reconnect to Overlay Runtime 4.",
                                            "[error] Disconnected from Overlay Runtime."));
}

TEST_F(Buying, PaidPurchaseSucceedsThoughRuntimeExits) {
    buyAndAwaitRequest();
    // Puts the final state behind a hundred others, so that the runtime can be gone while the
    // client still has it to read.
    for (int i = 0; i < 100; ++i) {
        runtime->send(Notification{3, "gem"}.text());
    }
    runtime->send(Notification{4, "gem"}.text());
    runtime.reset();
    EXPECT_EQ(call.finish(), S_OK);
}

TEST_F(Buying, PaidPurchaseSucceedsThoughTheClientIsReleasedBeforeItsNextStep) {
    buyAndAwaitRequest();
    runtime->send(Notification{4, "gem"}.text());
    // A socket that has moved on to a new connection has all that came over the old one.
    runtime.reset();
    restartRuntime();
    // The answer has arrived but no step has looked at it yet; it must outlive the client.
    TsOverlayClientFinalize();
    EXPECT_EQ(call.step(), S_OK);
}

TEST_F(Buying, PurchaseReportedAsFailedIsNotCarriedOutLater) {
    buyAndAwaitRequest();
    stopRuntimeAndStepUntilNoticed();
    AsyncCall held;
    // Begun while the runtime is away, so its request is held back and must be dropped once the
    // purchase has failed.
    ASSERT_EQ(buy(&held, "sword"), S_OK);
    EXPECT_EQ(held.finish(), TSO_E_RUNTIME_DISCONNECTED);
    restartRuntime();
    expectNothingMoreWasSent();
}

TEST_F(Buying, RequestBeforeTheFirstConnectionIsQueued) {
    TsOverlayClientFinalize();
    runtime.reset();
    AsyncCall starting;
    ASSERT_EQ(start(&starting), S_OK);
    // One step is not enough to connect, as no runtime listens; the purchase must do without.
    starting.step();
    ASSERT_EQ(buy(&call), S_OK);
    // Reads the hello, which comes ahead of the queued request.
    restartRuntime();
    EXPECT_EQ(nextRequestedProduct(), "gem");
}

TEST_F(Buying, ReleaseEndsItAndItsLateAnswerCompletesNothingOfTheNextClient) {
    buyAndAwaitRequest("released");
    TsOverlayClientFinalize();
    // The client that would send the cancel is gone, and the outcome below stays that of the
    // release.
    XAsyncCancel(&call);

    connect();
    AsyncCall next;
    ASSERT_EQ(buy(&next, "sword"), S_OK);
    runtime->send(Notification{4, "released", "late-order"}.text());
    // State 2 gives E_FAIL, so taking the late success instead would show.
    runtime->send(Notification{2, "sword"}.text());
    EXPECT_EQ(next.finish(), E_FAIL);
    EXPECT_THAT(TakeLog(), HasSubstr("[late-order]"));
    EXPECT_EQ(call.finish(), TSO_E_RUNTIME_DISCONNECTED);
}

TEST_F(Buying, BadRequestsAreRejectedAndNothingIsSent) {
    // Its NUL lies 0x4000000 characters on, past the bound of the length check.
    const std::string unterminated(0x4000000, 'x');
    // With several arguments wrong, the block is reported first, then the request, the client ID
    // and the product.
    const struct {
        std::optional<PurchaseArgs> request;
        XAsyncBlock* block;
        HRESULT hr;
        std::vector<std::string> logged;
    } cases[] = {
        {{}, nullptr, E_INVALIDARG, {"[error] Invalid async block provided"}},
        {{}, &call, E_INVALIDARG, {"[error] Invalid purchase request provided"}},
        {{{nullptr, nullptr}}, &call, E_INVALIDARG, {"[error] Invalid OAuth Client ID provided"}},
        {{{"a", nullptr}}, &call, E_INVALIDARG, {"[error] Invalid Product ID provided"}},
        {{{unterminated.c_str(), "b"}}, &call, static_cast<HRESULT>(0x8000000B), {}},
        {{{"a", unterminated.c_str()}}, &call, static_cast<HRESULT>(0x8000000B), {}},
        {{{"a", "\xff"}}, &call, E_FAIL, {}},
    };
    for (const auto& [request, block, hr, logged] : cases) {
        EXPECT_EQ(TsOverlayPurchaseAsyncEx(request ? &*request : nullptr, block, nullptr, nullptr),
                  hr);
        EXPECT_EQ(TakeLogLines(), logged);
    }
    // The failures came before XAsyncBegin, so the block can still be used.
    EXPECT_FALSE(call.internal.begun);
    expectNothingMoreWasSent();

    TsOverlayClientFinalize();
    EXPECT_EQ(buy(&call), E_FAIL);
    EXPECT_THAT(TakeLog(), HasSubstr("[error] The Overlay Client is not initialized"));
}

TEST_F(Buying, BadReadsAreRejectedAndLeaveTheResultAlone) {
    // Expects exactly one log line, so the calls before it must have logged nothing or had their
    // lines taken.
    const auto expectFailure = [&](HRESULT hr, HRESULT expected, const std::string& logged) {
        EXPECT_EQ(hr, expected) << logged;
        EXPECT_THAT(TakeLogLines(), ElementsAre("[error] " + logged));
        EXPECT_EQ(result, nullptr);
    };
    buyAndAwaitRequest();
    EXPECT_EQ(TsOverlayGetPurchaseResultSize(&call, &used), E_PENDING);
    expectFailure(read(128), E_PENDING, "Failed to get purchase result:[0x8000000a]");

    runtime->send(Notification{4, "gem"}.text());
    ASSERT_EQ(call.finish(), S_OK);
    TakeLog();
    // One byte short of the 30 that gem and the 27 further bytes need.
    expectFailure(read(29), static_cast<HRESULT>(0x8007007A),
                  "Failed to get purchase result:[0x8007007a]");
    expectFailure(TsOverlayGetPurchaseResultSize(nullptr, &used), E_INVALIDARG,
                  "Invalid async block provided");
    expectFailure(TsOverlayGetPurchaseResultSize(&call, nullptr), E_INVALIDARG,
                  "Invalid bufferSize provided");
    expectFailure(TsOverlayGetPurchaseResult(nullptr, 128, buffer, &result, nullptr), E_INVALIDARG,
                  "Invalid async block provided");
    expectFailure(TsOverlayGetPurchaseResult(&call, 128, buffer, nullptr, nullptr), E_INVALIDARG,
                  "Invalid result pointer provided");

    TsOverlayClientFinalize();
    TakeLog();
    // Reported although the client is gone too, so the buffer is tested first.
    expectFailure(TsOverlayGetPurchaseResult(&call, 128, nullptr, &result, nullptr), E_INVALIDARG,
                  "A valid bufferLength container must be supplied when querying for "
                  "purchaseHandle size");
    expectFailure(read(128), E_FAIL, "The Overlay Client is not initialized");
    // The size is answered without a client.
    EXPECT_EQ(TsOverlayGetPurchaseResultSize(&call, &used), S_OK);
    EXPECT_EQ(used, 30U);
}
