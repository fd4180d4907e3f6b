#include "support/purchase_rig.h"

#include <array>
#include <cstring>

namespace {

constexpr int32_t Ended = 1;
constexpr int32_t Failed = 2;
constexpr int32_t Pending = 3;
constexpr int32_t Completed = 4;
constexpr int32_t Unknown = 9;

struct Purchase : testing::Test, PurchaseRig {
    /// Of the latest purchase, past XAsync's own checks.
    HRESULT getResult(void* buffer, size_t size) {
        const XAsyncProviderData data{&call, size, buffer, latest.get()};
        return TsOverlayPurchase::purchaseProvider(XAsyncOp::GetResult, &data);
    }

    static std::string orderOf(AsyncCall& finished) {
        alignas(PurchaseResult) char buffer[256] = {};
        const HRESULT hr =
            XAsyncGetResult(&finished, reinterpret_cast<const void*>(&TsOverlayPurchaseAsyncEx),
                            sizeof buffer, buffer, nullptr);
        return hr == S_OK ? reinterpret_cast<PurchaseResult*>(buffer)->globalOrderId : "unreadable";
    }

    static size_t sizeOf(AsyncCall& finished) {
        size_t size = SIZE_MAX;
        XAsyncGetResultSize(&finished, &size);
        return size;
    }

    /// Leaves a request for the product sent and unanswered, and the connection back up.
    void abandon(const char* product) {
        AsyncCall lost;
        buy(lost, product);
        ipc->connection = ZMQ_EVENT_DISCONNECTED;
        ASSERT_EQ(lost.finish(), TSO_E_RUNTIME_DISCONNECTED);
        ipc->connection = ZMQ_EVENT_CONNECTED;
        TakeLog();
    }

    AsyncCall call;
    AsyncCall second;
    AsyncCall third;
};

using Routing = Purchase;

} // namespace

TEST_F(Purchase, PollsOneMessageAStepWhileTheTransactionIsOpen) {
    ASSERT_EQ(buy(call, "gem"), S_OK);
    EXPECT_EQ(call.delay(), 0);
    for (const int32_t state : {0, Pending, Completed}) {
        arrive({state, "gem"});
    }
    for (int step = 0; step < 2; ++step) {
        EXPECT_EQ(call.step(), E_PENDING);
        EXPECT_EQ(call.delay(), 10);
    }
    EXPECT_EQ(call.step(), S_OK);
    EXPECT_THAT(TakeLogLines(), ElementsAre("[info] Received purchase result notification:[0]",
                                            "[info] Received purchase result notification:[3]",
                                            "[info] Received purchase result notification:[4]"));
}

TEST_F(Purchase, UnknownStateIsNoSuccess) {
    for (const int32_t state : {5, -1}) {
        buy(call, "gem");
        arrive({state, "gem"});
        EXPECT_EQ(call.step(), E_UNEXPECTED);
        EXPECT_EQ(sizeOf(call), 0U);
        EXPECT_THAT(TakeLog(), HasSubstr("[error] Failed to get purchase result size"));
    }
}

TEST_F(Purchase, BlockIsWrittenWholeOrNotAtAll) {
    buy(call, "ab");
    arrive({Completed, "ab", "cde", ""});
    ASSERT_EQ(call.step(), S_OK);
    EXPECT_EQ(sizeOf(call), 32U);

    std::string memory(34, '#');
    char* unaligned = memory.data() + 1;
    EXPECT_EQ(getResult(unaligned, 31), static_cast<HRESULT>(0x8007007A));
    EXPECT_EQ(getResult(nullptr, 32), static_cast<HRESULT>(0x8007007A));
    EXPECT_EQ(memory, std::string(34, '#'));

    ASSERT_EQ(getResult(unaligned, 32), S_OK);
    std::array<void*, 3> fields{};
    std::memcpy(static_cast<void*>(fields.data()), unaligned, sizeof fields);
    EXPECT_THAT(fields, ElementsAre(unaligned + 24, unaligned + 27, unaligned + 31));
    EXPECT_EQ(memory.substr(25), std::string("ab\0cde\0\0#", 9));
}

TEST_F(Purchase, FourWaitsAreCountedOverItsWholeLife) {
    buy(call, "gem");
    for (const int64_t wait : {194, 388, 776, 1552}) {
        ipc->connection = ZMQ_EVENT_DISCONNECTED;
        ASSERT_EQ(call.step(), E_PENDING);
        EXPECT_EQ(call.delay(), wait);
        ipc->connection = ZMQ_EVENT_CONNECTED;
        ASSERT_EQ(call.step(), E_PENDING);
        EXPECT_EQ(call.delay(), 10);
    }
    ipc->connection = ZMQ_EVENT_DISCONNECTED;
    EXPECT_EQ(call.step(), TSO_E_RUNTIME_DISCONNECTED);
    EXPECT_EQ(sizeOf(call), 0U);
    EXPECT_EQ(ipc->sent.size(), 1U);
}

TEST_F(Purchase, PaidPurchaseSucceedsThoughRuntimeExitsBehindManyNotifications) {
    buy(call, "gem");
    for (int i = 0; i < 5000; ++i) {
        arrive({Pending, "gem"});
    }
    arrive({Completed, "gem", "paid"});
    ipc->connection = ZMQ_EVENT_DISCONNECTED;
    EXPECT_EQ(call.step(), S_OK);
    EXPECT_EQ(orderOf(call), "paid");
}

TEST_F(Purchase, PaidPurchaseSucceedsThoughTheClientIsGone) {
    buy(call, "gem");
    deliver({Completed, "gem"});
    dispatcher.reset();
    EXPECT_EQ(call.step(), S_OK);
}

TEST_F(Purchase, KeepsItsFirstFinalNotification) {
    buy(call, "gem");
    deliver({Completed, "gem", "first"});
    deliver({Pending, "gem", "before the step"});
    ASSERT_EQ(call.step(), S_OK);
    deliver({Failed, "", "before the reading"});
    EXPECT_EQ(orderOf(call), "first");
}

TEST_F(Purchase, NothingLeavesWhenTheCallCannotBegin) {
    XAsyncQueueSetFault(call.queue, XAsyncFaultRefuseWork);
    EXPECT_EQ(buy(call, "gem"), XASYNC_E_REFUSED);

    XAsyncQueueSetFault(call.queue, XAsyncFaultRefuseWorkQuietly);
    EXPECT_EQ(buy(call, "gem"), S_OK);
    EXPECT_EQ(call.status(), XASYNC_E_REFUSED);

    call.queue = nullptr;
    EXPECT_EQ(buy(call, "gem"), E_INVALIDARG);
    EXPECT_THAT(ipc->sent, IsEmpty());
    EXPECT_EQ(latest.use_count(), 1);
}

TEST_F(Purchase, StepThatCannotScheduleTheNextEndsTheCall) {
    buy(call, "gem");
    XAsyncQueueSetFault(call.queue, XAsyncFaultRefuseWork);
    EXPECT_EQ(call.step(), XASYNC_E_REFUSED);
}

TEST_F(Purchase, RequestThatTheTransportRefusesFailsAndTakesNoAnswer) {
    ipc->takesFrames = false;
    ipc->duringSend = [&] { deliver({Completed, "", "somebody else's"}); };
    ASSERT_EQ(buy(call, "gem"), S_OK);
    EXPECT_EQ(call.step(), E_FAIL);
    EXPECT_EQ(sizeOf(call), 27U);
}

TEST_F(Purchase, AnswerMayBeTakenTheInstantTheRequestHasLeft) {
    ipc->duringSend = [&] { deliver({Completed, "gem"}); };
    buy(call, "gem");
    EXPECT_EQ(call.step(), S_OK);
}

TEST_F(Purchase, RequestIsHeldWhileTheConnectionIsDownAndThenSentOnce) {
    ipc->reported = ZMQ_EVENT_CONNECTED;
    ipc->connection = ZMQ_EVENT_DISCONNECTED;
    ASSERT_EQ(buy(call, "gem"), S_OK);
    deliver({Completed, "gem"});
    deliver({Completed, ""});
    EXPECT_EQ(call.step(), E_PENDING);
    EXPECT_THAT(ipc->sent, IsEmpty());

    ipc->connection = ZMQ_EVENT_CONNECTED;
    for (int step = 0; step < 2; ++step) {
        EXPECT_EQ(call.step(), E_PENDING);
        EXPECT_EQ(ipc->sent.size(), 1U);
    }
}

TEST_F(Purchase, CancelWhileHeldSendsNothingEvenIfTheRuntimeReturns) {
    ipc->connection = ZMQ_EVENT_DISCONNECTED;
    buy(call, "gem");
    XAsyncCancel(&call);
    ipc->connection = ZMQ_EVENT_CONNECTED;
    XAsyncCancel(&call);
    EXPECT_EQ(call.step(), E_ABORT);
    EXPECT_THAT(ipc->sent, IsEmpty());
}

TEST_F(Purchase, StartReturnsThoughTheRuntimeNeverStopsSending) {
    ipc->duringProcess = [&] { ipc->incoming.emplace_back("{}"); };
    EXPECT_EQ(buy(call, "gem"), S_OK);
    EXPECT_EQ(ipc->sent.size(), 1U);
}

TEST_F(Purchase, ProviderRejectsAMissingContextOrBlock) {
    buy(call, "gem");
    XAsyncProviderData data{};
    EXPECT_EQ(TsOverlayPurchase::purchaseProvider(XAsyncOp::Begin, &data), E_UNEXPECTED);
    data.context = latest.get();
    EXPECT_EQ(TsOverlayPurchase::purchaseProvider(XAsyncOp::DoWork, &data), E_FAIL);
    EXPECT_THAT(TakeLogLines(), ElementsAre("[error] Failed to acquire purchase context.",
                                            "[error] Invalid block provided"));
}

TEST_F(Routing, OnePaymentCompletesOnlyTheOldestPurchaseOfItsProduct) {
    buy(call, "sword");
    buy(second, "gem");
    buy(third, "gem");
    deliver({Completed, "gem", "one"});
    EXPECT_EQ(call.step(), E_PENDING);
    EXPECT_EQ(third.step(), E_PENDING);

    deliver({Completed, "gem", "two"});
    EXPECT_EQ(call.step(), E_PENDING);
    ASSERT_EQ(second.step(), S_OK);
    ASSERT_EQ(third.step(), S_OK);
    EXPECT_EQ(orderOf(second), "one");
    EXPECT_EQ(orderOf(third), "two");
}

TEST_F(Routing, LatestConnectionComesFirstAndOnItTheOldestRequest) {
    buy(call, "gem");
    router->onConnectionChange(ZMQ_EVENT_DISCONNECTED);
    buy(second, "gem");
    router->onConnectionChange(ZMQ_EVENT_CONNECTED);
    buy(third, "gem");
    for (AsyncCall* next : {&second, &third, &call}) {
        deliver({Completed, "gem"});
        EXPECT_EQ(next->step(), S_OK);
    }
}

TEST_F(Routing, ProgressReachesEveryPurchaseOfItsProductSoThatEachCanBeCancelled) {
    buy(call, "gem");
    buy(second, "gem");
    buy(third, "sword");
    deliver({.state = Pending, .productId = "gem", .workflowId = 77});
    ipc->sent.clear();
    for (AsyncCall* open : {&call, &second, &third}) {
        XAsyncCancel(open);
    }
    const auto names = [](const std::string& id) { return HasSubstr("\"workflowId\":" + id); };
    EXPECT_THAT(ipc->sent, ElementsAre(names("77"), names("77"), names("0")));
}

TEST_F(Routing, RequestIsSettledOnlyByAKnownFinalStateThatWasItsAlone) {
    const struct {
        const char* story;
        std::vector<const char*> open;
        std::vector<standin::Notification> heard;
        bool settled;
    } cases[] = {
        {"its own answer", {"gem"}, {{Ended, "gem"}}, true},
        {"sole taker", {"gem"}, {{Ended, ""}}, true},
        {"shared answer", {"gem", "sword"}, {{Ended, ""}}, false},
        {"shared answer, last taker", {"sword", "gem"}, {{Ended, ""}}, false},
        {"unknown state", {"gem"}, {{Unknown, "gem"}}, false},
        {"unknown state, sole taker", {"gem"}, {{Unknown, ""}}, false},
        {"unknown state, abandoned", {"gem"}, {{Unknown, "gem"}, {Unknown, "gem"}}, false},
        {"progress, sole taker", {"gem"}, {{Pending, ""}, {Unknown, "gem"}}, false},
        {"another's answer", {"gem", "sword"}, {{Unknown, "gem"}, {Ended, ""}}, false},
        {"nobody's answer", {"gem"}, {{Unknown, "gem"}, {Ended, ""}}, false},
    };
    for (const auto& [story, open, heard, settled] : cases) {
        SCOPED_TRACE(story);
        PurchaseRig rig;
        std::array<AsyncCall, 2> calls;
        for (size_t i = 0; i < open.size(); ++i) {
            rig.buy(calls.at(i), open[i]);
        }
        for (const auto& notification : heard) {
            rig.deliver(notification);
        }
        for (AsyncCall& ended : calls) {
            EXPECT_NE(ended.step(), E_PENDING);
        }

        // Once the request is settled its product is unfamiliar, and goes to whoever is open.
        AsyncCall stranger;
        rig.buy(stranger, "shield");
        rig.deliver({Completed, "gem"});
        EXPECT_EQ(stranger.step(), settled ? S_OK : E_PENDING);
    }
}

TEST_F(Routing, EveryFinalNotificationThatNobodyTakesIsLogged) {
    abandon("gem");
    deliver({Pending, "sword", "one"});
    deliver({Completed, "sword", "two"});
    deliver({Unknown, "", "three"});
    deliver({Unknown, "gem", "four"});
    EXPECT_THAT(
        TakeLogLines(),
        ElementsAre(
            "[warning] Result for no open purchase, product:[sword], state:[4], order:[two]",
            "[warning] Result for no open purchase, product:[], state:[9], order:[three]",
            "[warning] Late result for an abandoned purchase, product:[gem], state:[9], "
            "order:[four]"));
}

TEST_F(Routing, EmptyOrUnfamiliarIdGoesToEveryOpenPurchase) {
    for (const char* id : {"", "rewritten"}) {
        buy(call, "sword");
        buy(second, "gem");
        deliver({Ended, id});
        EXPECT_EQ(call.step(), TSO_E_PURCHASE_ENDED);
        EXPECT_EQ(second.step(), TSO_E_PURCHASE_ENDED);
    }
}

TEST_F(Routing, LateAnswerIsLoggedAndSettlesItsRequest) {
    abandon("gem");
    buy(call, "sword");
    deliver({Pending, "gem"});
    deliver({Completed, "gem", "late-order"});
    EXPECT_EQ(call.step(), E_PENDING);
    EXPECT_THAT(TakeLogLines(),
                ElementsAre(testing::AllOf(HasSubstr("[warning]"), HasSubstr("[late-order]"))));

    deliver({Failed, "gem"});
    EXPECT_EQ(call.step(), E_FAIL) << "once settled, the id is just unfamiliar";
}

TEST_F(Routing, RetryTakesItsProductsAnswerBeforeTheAbandonedRequest) {
    abandon("gem");
    buy(call, "gem");
    deliver({Completed, "gem"});
    EXPECT_EQ(call.step(), S_OK);
}

TEST_F(Routing, AnswerThatArrivedBeforeTheRequestLeftIsNotItsAnswer) {
    abandon("gem");
    arrive({Pending, "gem"});
    arrive({Pending, "gem"});
    arrive({Completed, "gem", "late-order"});
    buy(call, "gem");
    EXPECT_THAT(TakeLog(), HasSubstr("[late-order]"));
    EXPECT_EQ(call.step(), E_PENDING);
}
