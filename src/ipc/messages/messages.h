#pragma once

#include <cstdint>
#include <string>

// Each member's name is its JSON key.
namespace tessarine::overlay::message {

enum class MessageType : int32_t {
    Hello = 1,
    Disconnect = 2,
    Hiccup = 3,
    PurchaseRequest = 4,
    PurchaseResultNotification = 5,
    CancelWorkflowRequest = 21,
};

/// A received state may be none of these.
enum class TransactionState : int32_t {
    None = 0,
    Ended = 1,
    Failed = 2,
    Pending = 3,
    Completed = 4,
};

/// Every state but the two open ones ends a purchase, an unknown state too.
constexpr bool IsFinal(TransactionState state) {
    return state != TransactionState::None && state != TransactionState::Pending;
}

struct Hello {
    uint64_t processId = 0;
    MessageType messageType = MessageType::Hello;
    std::string message;
};

struct Disconnect {
    uint64_t processId = 0;
    MessageType messageType = MessageType::Disconnect;
    std::string message;
};

struct Hiccup {
    uint64_t processId = 0;
    MessageType messageType = MessageType::Hiccup;
    std::string message;
};

struct PurchaseRequest {
    int32_t errorCode = 0;
    MessageType messageType = MessageType::PurchaseRequest;
    int32_t version = 1;
    std::string oauthClientId;
    std::string productId;
    uint64_t productQuantity = 0;
    uint32_t titleId = 0;
    uint64_t regionCode = 0;
};

struct PurchaseResultNotification {
    int32_t errorCode = 0;
    MessageType messageType = MessageType::PurchaseResultNotification;
    int32_t version = 1;
    TransactionState transactionState = TransactionState::None;
    std::string productId;
    std::string globalOrderId;
    std::string externalTransactionId;
    std::string webApplicationErrorCode;
    uint32_t workflowId = 0;
};

struct CancelWorkflowRequest {
    uint32_t version = 1;
    MessageType messageType = MessageType::CancelWorkflowRequest;
    uint32_t workflowId = 0;
};

} // namespace tessarine::overlay::message
