#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// A stand-in for the overlay runtime. It shares no code with the client, so that the client is not
// tested against itself.
namespace standin {

/// Where the runtime serves the game with that process id. Makes the folders on the way.
std::string EndpointFor(uint32_t processId);

/// A SERVER socket, bound for as long as the object lives. For one thread at a time.
class Runtime {
public:
    /// `patience` bounds a send, and the wait for unsent frames at its end. Either may use it all
    /// up when a peer has just gone.
    explicit Runtime(std::string endpoint,
                     std::chrono::milliseconds patience = std::chrono::seconds(20));
    ~Runtime();

    std::optional<std::string>
    receive(std::chrono::milliseconds timeout = std::chrono::seconds(30));

    /// Sends to the connection that was heard last. False if that is gone or does not read.
    bool send(std::string_view text);

private:
    using Handle = std::unique_ptr<void, int (*)(void*)>;

    std::string endpoint;
    Handle context;
    Handle socket;
    uint32_t peer = 0;
};

/// The texts are put into the JSON as they are, unescaped.
struct Notification {
    int32_t state = 0;
    std::string productId;
    std::string orderId;
    std::string errorCode;
    uint32_t workflowId = 0;

    std::string text() const;
};

/// The product that a text asks for, if it is a purchase request.
std::optional<std::string> RequestedProduct(std::string_view text);

} // namespace standin
