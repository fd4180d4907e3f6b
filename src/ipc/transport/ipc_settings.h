#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessarine::overlay {

/// An empty text or a 0 leaves its socket option at ZeroMQ's default.
struct IpcSettings {
    std::string endpoint;
    std::vector<std::string> metadata;
    std::string helloMessage;       ///< Sent first on every new connection.
    std::string hiccupMessage;      ///< Received by a CLIENT when its connection breaks.
    std::string disconnectMessage;  ///< Received by a SERVER when a peer leaves.
    uint32_t heartbeatInterval = 0; ///< Milliseconds.
    uint32_t heartbeatTimeout = 0;  ///< Milliseconds.
    uint32_t heartbeatTtl = 0;      ///< Milliseconds.
    uint64_t maxMessageSize = 0;    ///< Bytes, inbound.
};

class IpcSettingsBuilder {
public:
    IpcSettingsBuilder& setEndpoint(const std::string& endpoint) {
        settings.endpoint = endpoint;
        return *this;
    }

    IpcSettingsBuilder& setHelloMessage(const std::string& text) {
        settings.helloMessage = text;
        return *this;
    }

    IpcSettingsBuilder& setHiccupMessage(const std::string& text) {
        settings.hiccupMessage = text;
        return *this;
    }

    IpcSettingsBuilder& setHeartbeatInterval(uint32_t milliseconds) {
        settings.heartbeatInterval = milliseconds;
        return *this;
    }

    IpcSettingsBuilder& setHeartbeatTimeout(uint32_t milliseconds) {
        settings.heartbeatTimeout = milliseconds;
        return *this;
    }

    IpcSettingsBuilder& setHeartbeatTtl(uint32_t milliseconds) {
        settings.heartbeatTtl = milliseconds;
        return *this;
    }

    IpcSettingsBuilder& setMaxMessageSize(uint64_t bytes) {
        settings.maxMessageSize = bytes;
        return *this;
    }

    IpcSettings build() const { return settings; }

private:
    IpcSettings settings;
};

} // namespace tessarine::overlay
