#include "ipc/messages/dispatcher.h"

#include "runtime/runtime.h"
#include "support/fake_ipc.h"
#include "support/rubbish.h"
#include "support/testing.h"

using namespace tessarine::overlay;
using namespace tessarine::overlay::message;

namespace {

struct Messaging : testing::Test {
    template <class T>
    std::shared_ptr<MessageHandler> record(const std::string& name) {
        return dispatcher.subscribe<T>([this, name](const T&) { calls.push_back(name); });
    }

    std::shared_ptr<FakeIpc> ipc = std::make_shared<FakeIpc>();
    ClientDispatcher dispatcher{ipc};
    std::vector<std::string> calls;
};

} // namespace

TEST_F(Messaging, EachKindOfTextReachesItsOwnSubscribers) {
    const std::vector handles = {record<Hello>("hello"),
                                 record<Disconnect>("disconnect"),
                                 record<Hiccup>("hiccup"),
                                 record<PurchaseRequest>("request"),
                                 record<PurchaseResultNotification>("result"),
                                 record<CancelWorkflowRequest>("cancel")};
    ipc->handler(ToText(Hello{}));
    ipc->handler(R"({"message":"","messageType":2,"processId":1})");
    ipc->handler(ToText(Hiccup{}));
    ipc->handler(ToText(PurchaseRequest{}));
    ipc->handler(standin::Notification{}.text());
    ipc->handler(ToText(CancelWorkflowRequest{}));
    EXPECT_THAT(calls, ElementsAre("hello", "disconnect", "hiccup", "request", "result", "cancel"));
    EXPECT_THAT(TakeLogLines(), IsEmpty());
}

TEST_F(Messaging, RubbishIsDroppedWithItsReason) {
    const auto handle = record<PurchaseResultNotification>("result");
    for (const auto& [frame, logged] : RubbishFrames()) {
        SCOPED_TRACE(frame.substr(0, 40));
        ipc->handler(frame);
        if (logged.empty()) {
            EXPECT_THAT(TakeLogLines(), IsEmpty());
        } else {
            EXPECT_THAT(TakeLogLines(), ElementsAre(testing::StartsWith(logged)));
        }
    }
    EXPECT_THAT(calls, IsEmpty());
}

TEST_F(Messaging, SizeLimitIs64MiB) {
    const std::string text(0x4000001, 'x');
    ipc->handler(text);
    ipc->handler(std::string_view(text).substr(1));
    EXPECT_THAT(TakeLogLines(), ElementsAre("[error] Message size exceeds the limit.",
                                            "[error] Invalid JSON message supplied."));
}

TEST_F(Messaging, LiveSubscribersAreCalledInOrderEachWithItsOwnCopy) {
    const auto take = [&](Hello hello) { calls.push_back(std::move(hello.message)); };
    const auto first = dispatcher.subscribe<Hello>(take);
    record<Hello>("released at once");
    std::shared_ptr<MessageHandler> once = dispatcher.subscribe<Hello>([&](const Hello&) {
        once.reset();
        calls.emplace_back("once");
    });
    const auto last = dispatcher.subscribe<Hello>(take);

    dispatcher.publish(Hello{.message = "a"});
    dispatcher.publish(Hello{.message = "b"});
    EXPECT_THAT(calls, ElementsAre("a", "once", "a", "b", "b"));
}

TEST_F(Messaging, ThrowingSubscriberCostsOnlyThatMessage) {
    auto thrower =
        dispatcher.subscribe<Hello>([](const Hello&) { throw std::runtime_error("{0}{"); });
    const auto later = record<Hello>("later");
    ipc->handler(ToText(Hello{}));
    EXPECT_THAT(TakeLogLines(), ElementsAre("[error] Failed to handle message:[{0}{]"));

    thrower.reset();
    ipc->handler(ToText(Hello{}));
    EXPECT_THAT(calls, ElementsAre("later"));
}

TEST_F(Messaging, SendPassesOnTheTransportsAnswer) {
    EXPECT_TRUE(dispatcher.ipc.send(CancelWorkflowRequest{}));
    ipc->takesFrames = false;
    EXPECT_FALSE(dispatcher.ipc.send(PurchaseRequest{}));
}
