#pragma once

#include "ipc/messages/messages.h"

#include <nlohmann/json.hpp>

#include <string>

namespace tessarine::overlay::message {

void to_json(nlohmann::json& json, const Hello& message);
void to_json(nlohmann::json& json, const Hiccup& message);
void to_json(nlohmann::json& json, const PurchaseRequest& message);
void to_json(nlohmann::json& json, const CancelWorkflowRequest& message);

// These throw the JSON library's error for the first member that is missing or of the wrong kind.
void from_json(const nlohmann::json& json, Hello& message);
void from_json(const nlohmann::json& json, Disconnect& message);
void from_json(const nlohmann::json& json, Hiccup& message);
void from_json(const nlohmann::json& json, PurchaseRequest& message);
void from_json(const nlohmann::json& json, PurchaseResultNotification& message);
void from_json(const nlohmann::json& json, CancelWorkflowRequest& message);

/// Reads "messageType" just as the readers above do.
MessageType ReadMessageType(const nlohmann::json& json);

/// The message's whole frame. Throws when one of its strings is not valid UTF-8.
template <class Message>
std::string ToText(const Message& message) {
    // The library's destructor allocates unless the object is empty, and cannot report a failure.
    struct Emptied {
        nlohmann::json json = nlohmann::json::object();
        ~Emptied() { json.clear(); }
    } object;
    to_json(object.json, message);
    return object.json.dump();
}

} // namespace tessarine::overlay::message
