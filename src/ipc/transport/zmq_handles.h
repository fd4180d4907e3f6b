#pragma once

#include <zmq.h>

#include <cstdint>
#include <memory>
#include <string_view>

namespace tessarine::overlay {

template <int (*Close)(void*)>
struct ZmqCloser {
    void operator()(void* handle) const noexcept { Close(handle); }
};

/// Ending a context waits until every socket in it is closed.
using ZmqContext = std::unique_ptr<void, ZmqCloser<zmq_ctx_term>>;
using ZmqSocket = std::unique_ptr<void, ZmqCloser<zmq_close>>;

/// One message frame. No operation waits; after a failure `zmq_errno` tells why.
class ZmqFrame {
public:
    ZmqFrame() noexcept { zmq_msg_init(&frame); }
    ZmqFrame(const ZmqFrame&) = delete;
    ZmqFrame& operator=(const ZmqFrame&) = delete;
    ~ZmqFrame() { zmq_msg_close(&frame); }

    bool assign(std::string_view data) noexcept {
        // A frame whose making failed cannot be closed, so it must not become ours.
        zmq_msg_t copy;
        return zmq_msg_init_buffer(&copy, data.data(), data.size()) == 0 &&
               zmq_msg_move(&frame, &copy) == 0;
    }

    bool receive(void* socket) noexcept { return zmq_msg_recv(&frame, socket, ZMQ_DONTWAIT) >= 0; }
    bool send(void* socket) noexcept { return zmq_msg_send(&frame, socket, ZMQ_DONTWAIT) >= 0; }

    std::string_view bytes() noexcept {
        return {static_cast<const char*>(zmq_msg_data(&frame)), zmq_msg_size(&frame)};
    }

    uint32_t routingId() noexcept { return zmq_msg_routing_id(&frame); }
    void setRoutingId(uint32_t id) noexcept { zmq_msg_set_routing_id(&frame, id); }

private:
    zmq_msg_t frame;
};

} // namespace tessarine::overlay
