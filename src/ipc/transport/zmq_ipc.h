#pragma once

#include "ipc/transport/connection_monitor.h"
#include "ipc/transport/ipc.h"
#include "ipc/transport/ipc_settings.h"
#include "ipc/transport/zmq_handles.h"

#include <memory>
#include <mutex>
#include <optional>

namespace tessarine::overlay {

/// The transport over one ZeroMQ socket in a context of its own. A `ZMQ_SERVER` socket binds, any
/// other connects. ZeroMQ's failures are logged and returned, never thrown.
class ZmqIpc final : public IIpc {
public:
    ZmqIpc(IpcSettings settings, int socketType);
    ~ZmqIpc() override;

    bool openConnection() noexcept override;
    void setConnectionStateCallback(const ConnectionStateCallback& callback) override;
    ConnectionState getConnectionState() override;
    bool processNextMessage() override;
    bool sendTo(std::string_view data, uint32_t routingId) override;
    bool send(std::string_view data) override;
    void setRoutedMessageHandler(
        const std::function<void(std::string_view, uint32_t)>& handler) override;
    void setMessageHandler(const std::function<void(std::string_view)>& handler) override;
    void closeConnection() override;

private:
    bool applySettings();
    void startMonitor();
    bool sendFrame(std::string_view data, std::optional<uint32_t> routingId);
    void closeHandles();

    bool isOpen = false;
    std::mutex mutex;
    const int socketType;
    const IpcSettings settings;
    ZmqContext context;
    ZmqSocket socket;
    TransportHandler handler;
    ConnectionStateCallback stateCallback;
    std::unique_ptr<ConnectionMonitor> monitor;
};

/// A new, unopened transport with a CLIENT socket.
std::shared_ptr<IIpc> MakeClientIpc(IpcSettings settings);

} // namespace tessarine::overlay
