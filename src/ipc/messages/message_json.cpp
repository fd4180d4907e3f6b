#include "ipc/messages/message_json.h"

#include <limits>
#include <type_traits>

namespace tessarine::overlay::message {
namespace {

template <class T>
T Saturate(double value) {
    if constexpr (std::is_enum_v<T>) {
        return static_cast<T>(Saturate<std::underlying_type_t<T>>(value));
    } else {
        using Limits = std::numeric_limits<T>;
        if (value <= static_cast<double>(Limits::min())) {
            return Limits::min();
        }
        return value < static_cast<double>(Limits::max()) ? static_cast<T>(value) : Limits::max();
    }
}

template <class T>
void Read(const nlohmann::json& json, const char* key, T& member) {
    const nlohmann::json& value = json.at(key);
    if constexpr (!std::is_same_v<T, std::string>) {
        // The library would cast, which is undefined for a number outside the member's range.
        if (value.is_number_float()) {
            member = Saturate<T>(value.get<double>());
            return;
        }
    }
    value.get_to(member);
}

template <class Notice>
void WriteNotice(nlohmann::json& json, const Notice& message) {
    json["processId"] = message.processId;
    json["messageType"] = message.messageType;
    json["message"] = message.message;
}

template <class Notice>
void ReadNotice(const nlohmann::json& json, Notice& message) {
    Read(json, "processId", message.processId);
    Read(json, "messageType", message.messageType);
    Read(json, "message", message.message);
}

} // namespace

void to_json(nlohmann::json& json, const Hello& message) {
    WriteNotice(json, message);
}

void to_json(nlohmann::json& json, const Hiccup& message) {
    WriteNotice(json, message);
}

void to_json(nlohmann::json& json, const PurchaseRequest& message) {
    json["errorCode"] = message.errorCode;
    json["messageType"] = message.messageType;
    json["version"] = message.version;
    json["oauthClientId"] = message.oauthClientId;
    json["productId"] = message.productId;
    json["productQuantity"] = message.productQuantity;
    json["titleId"] = message.titleId;
    json["regionCode"] = message.regionCode;
}

void to_json(nlohmann::json& json, const CancelWorkflowRequest& message) {
    json["version"] = message.version;
    json["messageType"] = message.messageType;
    json["workflowId"] = message.workflowId;
}

void from_json(const nlohmann::json& json, Hello& message) {
    ReadNotice(json, message);
}

void from_json(const nlohmann::json& json, Disconnect& message) {
    ReadNotice(json, message);
}

void from_json(const nlohmann::json& json, Hiccup& message) {
    ReadNotice(json, message);
}

void from_json(const nlohmann::json& json, PurchaseRequest& message) {
    Read(json, "errorCode", message.errorCode);
    Read(json, "messageType", message.messageType);
    Read(json, "version", message.version);
    Read(json, "oauthClientId", message.oauthClientId);
    Read(json, "productId", message.productId);
    Read(json, "productQuantity", message.productQuantity);
    Read(json, "titleId", message.titleId);
    Read(json, "regionCode", message.regionCode);
}

void from_json(const nlohmann::json& json, PurchaseResultNotification& message) {
    Read(json, "errorCode", message.errorCode);
    Read(json, "messageType", message.messageType);
    Read(json, "version", message.version);
    Read(json, "transactionState", message.transactionState);
    Read(json, "productId", message.productId);
    Read(json, "globalOrderId", message.globalOrderId);
    Read(json, "externalTransactionId", message.externalTransactionId);
    Read(json, "webApplicationErrorCode", message.webApplicationErrorCode);
    Read(json, "workflowId", message.workflowId);
}

void from_json(const nlohmann::json& json, CancelWorkflowRequest& message) {
    Read(json, "version", message.version);
    Read(json, "messageType", message.messageType);
    Read(json, "workflowId", message.workflowId);
}

MessageType ReadMessageType(const nlohmann::json& json) {
    MessageType type = MessageType::Hello;
    Read(json, "messageType", type);
    return type;
}

} // namespace tessarine::overlay::message
