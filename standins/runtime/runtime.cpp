#include "runtime/runtime.h"

#include <zmq.h>

#include <cstdio>
#include <format>
#include <stdexcept>
#include <utility>

namespace standin {
namespace {

void SetOption(void* socket, int option, int value) {
    zmq_setsockopt(socket, option, &value, sizeof value);
}

} // namespace

Runtime::Runtime(std::string endpoint, std::chrono::milliseconds patience)
    : endpoint(std::move(endpoint)), context(zmq_ctx_new(), zmq_ctx_term),
      socket(zmq_socket(context.get(), ZMQ_SERVER), zmq_close) {
    SetOption(socket.get(), ZMQ_LINGER, static_cast<int>(patience.count()));
    SetOption(socket.get(), ZMQ_SNDTIMEO, static_cast<int>(patience.count()));
    if (zmq_bind(socket.get(), this->endpoint.c_str()) != 0) {
        throw std::runtime_error("cannot bind " + this->endpoint + ": " +
                                 zmq_strerror(zmq_errno()));
    }
}

Runtime::~Runtime() {
    // libzmq leaves the file. Under Wine it names a port, which another program may get next.
    std::remove(endpoint.c_str() + std::string_view("ipc://").size());
}

std::optional<std::string> Runtime::receive(std::chrono::milliseconds timeout) {
    SetOption(socket.get(), ZMQ_RCVTIMEO, static_cast<int>(timeout.count()));
    zmq_msg_t frame;
    zmq_msg_init(&frame);
    std::optional<std::string> text;
    if (zmq_msg_recv(&frame, socket.get(), 0) >= 0) {
        peer = zmq_msg_routing_id(&frame);
        text.emplace(static_cast<const char*>(zmq_msg_data(&frame)), zmq_msg_size(&frame));
    }
    zmq_msg_close(&frame);
    return text;
}

bool Runtime::send(std::string_view text) {
    zmq_msg_t frame;
    zmq_msg_init_buffer(&frame, text.data(), text.size());
    zmq_msg_set_routing_id(&frame, peer);
    const bool sent = zmq_msg_send(&frame, socket.get(), 0) >= 0;
    zmq_msg_close(&frame);
    return sent;
}

std::string Notification::text() const {
    return std::format(R"({{"messageType":5,"version":1,"errorCode":0,"transactionState":{},)"
                       R"("productId":"{}","globalOrderId":"{}","externalTransactionId":"x",)"
                       R"("webApplicationErrorCode":"{}","workflowId":{}}})",
                       state, productId, orderId, errorCode, workflowId);
}

std::optional<std::string> RequestedProduct(std::string_view text) {
    constexpr std::string_view Before = R"("productId":")";
    const size_t start = text.find(Before);
    const size_t end = text.find(R"(","productQuantity":)");
    if (start == std::string_view::npos || end == std::string_view::npos) {
        return std::nullopt;
    }
    return std::string(text.substr(0, end).substr(start + Before.size()));
}

} // namespace standin
