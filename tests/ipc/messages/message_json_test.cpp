#include "ipc/messages/message_json.h"

#include "support/testing.h"

using namespace tessarine::overlay::message;
using nlohmann::json;

namespace {

constexpr auto NotificationText =
    R"({"workflowId":9,"extra":[],"errorCode":-5,"messageType":5,"version":2,"transactionState":4,)"
    R"("productId":"p","globalOrderId":"g","externalTransactionId":"e","webApplicationErrorCode":"w"})";

PurchaseResultNotification ReadWith(const char* key, const char* value) {
    json object = json::parse(NotificationText);
    object[key] = json::parse(value);
    return object.get<PurchaseResultNotification>();
}

template <class Body>
void ExpectJsonError(const Body& body, const std::string& text) {
    EXPECT_THAT(body, testing::ThrowsMessage<json::exception>(HasSubstr(text)));
}

} // namespace

TEST(MessageJson, WritesCompactTextsWithSortedKeys) {
    EXPECT_EQ(ToText(Hello{.processId = 812, .message = "\"\n\x01/\xc3\xa9"}),
              "{\"message\":\"\\\"\\n\\u0001/\xc3\xa9\",\"messageType\":1,\"processId\":812}");
    EXPECT_EQ(ToText(Hiccup{.processId = 1}), R"({"message":"","messageType":3,"processId":1})");
    EXPECT_EQ(ToText(CancelWorkflowRequest{.workflowId = 77}),
              R"({"messageType":21,"version":1,"workflowId":77})");
    EXPECT_EQ(ToText(PurchaseRequest{.productQuantity = UINT64_MAX, .titleId = UINT32_MAX}),
              R"({"errorCode":0,"messageType":4,"oauthClientId":"","productId":"",)"
              R"("productQuantity":18446744073709551615,"regionCode":0,"titleId":4294967295,)"
              R"("version":1})");
    ExpectJsonError([] { ToText(PurchaseRequest{.productId = "\xff"}); }, "invalid UTF-8 byte");
}

TEST(MessageJson, ReadsEveryMemberInAnyOrder) {
    const auto read = json::parse(NotificationText).get<PurchaseResultNotification>();
    EXPECT_EQ(std::tie(read.errorCode, read.version, read.transactionState, read.workflowId),
              std::tuple(-5, 2, TransactionState::Completed, 9U));
    EXPECT_EQ(read.productId + read.globalOrderId + read.externalTransactionId +
                  read.webApplicationErrorCode,
              "pgew");

    const auto expectRoundTrip = []<class T>(const T& message) {
        EXPECT_EQ(ToText(json::parse(ToText(message)).template get<T>()), ToText(message));
    };
    expectRoundTrip(Hello{1, MessageType::Hello, "text"});
    expectRoundTrip(PurchaseRequest{1, MessageType::PurchaseRequest, 2, "a", "b", 3, 4, 5});
    expectRoundTrip(CancelWorkflowRequest{2, MessageType::CancelWorkflowRequest, 3});
}

TEST(MessageJson, IntegersWrapAndFractionsTruncateOrSaturate) {
    const struct {
        const char* text;
        uint32_t asUnsigned;
        int32_t asSigned;
        uint64_t asWide;
    } cases[] = {
        {"-1", UINT32_MAX, -1, UINT64_MAX},
        {"4294967295", UINT32_MAX, -1, UINT32_MAX},
        {"4294967296", 0, 0, 4294967296},
        {"7.9", 7, 7, 7},
        {"-7.9", 0, -7, 0},
        {"4294967300.0", UINT32_MAX, INT32_MAX, 4294967300},
        {"18446744073709551616", UINT32_MAX, INT32_MAX, UINT64_MAX},
        {"1e300", UINT32_MAX, INT32_MAX, UINT64_MAX},
        {"-1e300", 0, INT32_MIN, 0},
    };
    for (const auto& [text, asUnsigned, asSigned, asWide] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ReadWith("workflowId", text).workflowId, asUnsigned);
        EXPECT_EQ(ReadWith("errorCode", text).errorCode, asSigned);
        EXPECT_EQ(ReadWith("transactionState", text).transactionState, TransactionState{asSigned});
        const json notice = {{"processId", json::parse(text)}, {"messageType", 2}, {"message", ""}};
        EXPECT_EQ(notice.get<Disconnect>().processId, asWide);
    }
    EXPECT_EQ(ReadWith("workflowId", "true").workflowId, 1U);
}

TEST(MessageJson, RejectsWrongKindsAndMissingKeys) {
    ExpectJsonError([] { ReadWith("transactionState", "true"); }, "must be number, but is boolean");
    ExpectJsonError([] { ReadWith("productId", "7.5"); }, "must be string, but is number");
    ExpectJsonError([] { ReadWith("globalOrderId", "null"); }, "must be string, but is null");

    json object = json::parse(NotificationText);
    object.erase("workflowId");
    object.erase("externalTransactionId");
    ExpectJsonError([&] { object.get<PurchaseResultNotification>(); },
                    "key 'externalTransactionId' not found");
}
