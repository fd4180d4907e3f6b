#pragma once

#include "api/overlay_client.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace tessarine::overlay {

/// The module mutex, over the slot and the count. It is recursive because a completion callback may
/// run inside an export's XAsyncBegin and call an export.
///
/// Locks are taken in this order: this one, a purchase's `stepMutex`, the transport's, the
/// dispatcher's, the router's, a purchase's `resultMutex`, the log's.
extern std::recursive_mutex g_clientMutex;

/// An export that calls into XAsync works on a copy, since such a callback may empty the slot.
extern std::shared_ptr<OverlayClient>& g_client;

/// Successful starts that no release has matched yet.
extern std::atomic<uint64_t> g_initializationCount;

} // namespace tessarine::overlay
