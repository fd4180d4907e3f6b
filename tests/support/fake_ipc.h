#pragma once

#include "ipc/transport/ipc.h"

#include <deque>
#include <string>
#include <vector>

/// A scripted transport, for orders of events that a real socket cannot be made to produce.
struct FakeIpc : tessarine::overlay::IIpc {
    using ConnectionState = tessarine::overlay::ConnectionState;

    ConnectionState connection = ZMQ_EVENT_CONNECTED; ///< Reported only after the next drain.
    ConnectionState reported = tessarine::overlay::ConnectionStateUnknown;
    std::deque<std::string> incoming;
    std::vector<std::string> sent;
    bool takesFrames = true;
    int openings = 0;
    std::function<void()> duringProcess = [] {};
    std::function<void()> duringSend = [] {};
    std::function<void(std::string_view)> handler;

    bool openConnection() noexcept override {
        ++openings;
        return true;
    }

    ConnectionState getConnectionState() override { return reported; }

    bool processNextMessage() override {
        duringProcess();
        reported = connection;
        if (incoming.empty()) {
            return false;
        }
        const std::string text = std::move(incoming.front());
        incoming.pop_front();
        handler(text);
        return true;
    }

    bool send(std::string_view data) override {
        if (takesFrames) {
            sent.emplace_back(data);
        }
        duringSend();
        return takesFrames;
    }

    void setMessageHandler(const std::function<void(std::string_view)>& installed) override {
        handler = installed;
    }

    void setConnectionStateCallback(const tessarine::overlay::ConnectionStateCallback&) override {}
    bool sendTo(std::string_view, uint32_t) override { return false; }
    void setRoutedMessageHandler(const std::function<void(std::string_view, uint32_t)>&) override {}
    void closeConnection() override {}
};
