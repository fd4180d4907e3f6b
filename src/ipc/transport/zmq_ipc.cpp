#include "ipc/transport/zmq_ipc.h"

#include "logging/logger.h"

#include <stdexcept>
#include <utility>

namespace tessarine::overlay {
namespace {

void LogZmqError(const char* format) {
    WriteLog(LogLevel::Error, format, zmq_strerror(zmq_errno()));
}

/// Calls a copy of the installed handler, so that a handler may replace itself.
struct DeliverFrame {
    ZmqFrame& frame;

    void operator()(std::monostate) const {
        WriteLog(LogLevel::Warning,
                 "No message handler has been set. Messages are being discarded.");
    }
    void operator()(const std::function<void(std::string_view)>& handler) const {
        handler(frame.bytes());
    }
    void operator()(const std::function<void(std::string_view, uint32_t)>& handler) const {
        handler(frame.bytes(), frame.routingId());
    }
};

} // namespace

ZmqIpc::ZmqIpc(IpcSettings settings, int socketType)
    : socketType(socketType), settings(std::move(settings)), context(zmq_ctx_new()) {
    // No socket of this context lingers, so closing never waits for unsent frames.
    zmq_ctx_set(context.get(), ZMQ_BLOCKY, 0);
    if (!context) {
        LogZmqError("Failed to create client context:[{}]");
    }
    socket.reset(zmq_socket(context.get(), socketType));
    if (!socket) {
        LogZmqError("Failed to create client socket:[{}]");
        context.reset();
    }
}

ZmqIpc::~ZmqIpc() {
    closeConnection();
}

bool ZmqIpc::openConnection() noexcept {
    try {
        const std::lock_guard lock(mutex);
        if (isOpen) {
            return true;
        }
        if (!applySettings()) {
            closeHandles();
            return false;
        }
        startMonitor();
        const auto attach = socketType == ZMQ_SERVER ? zmq_bind : zmq_connect;
        isOpen = attach(socket.get(), settings.endpoint.c_str()) == 0;
        return isOpen;
    } catch (const std::exception&) {
        return false;
    }
}

bool ZmqIpc::applySettings() {
    int sum = 0;
    const auto set = [&](int option, const void* value, size_t size) {
        sum += zmq_setsockopt(socket.get(), option, value, size);
    };
    const auto setText = [&](int option, const std::string& text) {
        if (!text.empty()) {
            set(option, text.data(), text.size());
        }
    };
    const auto setNumber = [&](int option, auto number) {
        if (number != 0) {
            set(option, &number, sizeof number);
        }
    };

    for (const std::string& property : settings.metadata) {
        set(ZMQ_METADATA, property.data(), property.size());
    }
    if (socketType == ZMQ_SERVER) {
        setText(ZMQ_DISCONNECT_MSG, settings.disconnectMessage);
    }
    setText(ZMQ_HELLO_MSG, settings.helloMessage);
#ifdef ZMQ_HICCUP_MSG // New in libzmq 4.3.5.
    if (socketType == ZMQ_CLIENT) {
        setText(ZMQ_HICCUP_MSG, settings.hiccupMessage);
    }
#endif
    setNumber(ZMQ_HEARTBEAT_IVL, settings.heartbeatInterval);
    setNumber(ZMQ_HEARTBEAT_TIMEOUT, settings.heartbeatTimeout);
    setNumber(ZMQ_HEARTBEAT_TTL, settings.heartbeatTtl);
    setNumber(ZMQ_MAXMSGSIZE, settings.maxMessageSize);
    if (settings.heartbeatInterval != 0) {
        // A full receive queue stops the socket's input, heartbeat replies included, and libzmq can
        // abort the process when the heartbeat then times out.
        const int unlimited = 0;
        set(ZMQ_RCVHWM, &unlimited, sizeof unlimited);
    }
    return sum == 0;
}

void ZmqIpc::startMonitor() {
    const auto onChange = [this](ConnectionState state) {
        if (stateCallback) {
            stateCallback(state);
        }
    };
    try {
        monitor = std::make_unique<ConnectionMonitor>(context.get(), socket.get(), onChange);
    } catch (const std::runtime_error& error) {
        WriteLog(LogLevel::Error, "Failed to start connection monitor:[{}]", error.what());
    }
}

void ZmqIpc::setConnectionStateCallback(const ConnectionStateCallback& callback) {
    stateCallback = callback;
}

ConnectionState ZmqIpc::getConnectionState() {
    const std::lock_guard lock(mutex);
    return monitor ? monitor->getState() : ConnectionStateUnknown;
}

bool ZmqIpc::processNextMessage() {
    const std::lock_guard lock(mutex);
    if (monitor) {
        monitor->processEvents();
    }
    ZmqFrame frame;
    if (!frame.receive(socket.get())) {
        return false;
    }
    std::visit(DeliverFrame{frame}, TransportHandler(handler));
    return true;
}

bool ZmqIpc::sendTo(std::string_view data, uint32_t routingId) {
    return sendFrame(data, routingId);
}

bool ZmqIpc::send(std::string_view data) {
    return sendFrame(data, std::nullopt);
}

bool ZmqIpc::sendFrame(std::string_view data, std::optional<uint32_t> routingId) {
    const std::lock_guard lock(mutex);
    ZmqFrame frame;
    if (frame.assign(data)) {
        if (routingId) {
            frame.setRoutingId(*routingId);
        }
        if (frame.send(socket.get())) {
            return true;
        }
    }
    LogZmqError("Failed to send msg, error:[{}]");
    return false;
}

void ZmqIpc::setRoutedMessageHandler(
    const std::function<void(std::string_view, uint32_t)>& handler) {
    this->handler = handler;
}

void ZmqIpc::setMessageHandler(const std::function<void(std::string_view)>& handler) {
    this->handler = handler;
}

void ZmqIpc::closeConnection() {
    const std::lock_guard lock(mutex);
    closeHandles();
}

void ZmqIpc::closeHandles() {
    if (monitor) {
        monitor->stop();
    }
    if (socket && zmq_close(socket.release()) != 0) {
        LogZmqError("Failed to close zmq socket, error:[{}]");
    }
    if (context && zmq_ctx_term(context.release()) != 0) {
        LogZmqError("Failed to terminate zmq context, error:[{}]");
    }
    isOpen = false;
}

std::shared_ptr<IIpc> MakeClientIpc(IpcSettings settings) {
    return std::make_shared<ZmqIpc>(std::move(settings), ZMQ_CLIENT);
}

} // namespace tessarine::overlay
