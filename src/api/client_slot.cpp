#include "api/client_slot.h"

namespace tessarine::overlay {
namespace {

// A client that was never released must not be destroyed at unload: it would wait for ZeroMQ's
// threads, which by then are dead or cannot finish.
union NeverDestroyed {
    constexpr NeverDestroyed() : slot() {}
    ~NeverDestroyed() {}

    std::shared_ptr<OverlayClient> slot;
};

constinit NeverDestroyed g_storage;

} // namespace

std::recursive_mutex g_clientMutex;
constinit std::shared_ptr<OverlayClient>& g_client = g_storage.slot;
std::atomic<uint64_t> g_initializationCount = 0;

} // namespace tessarine::overlay
