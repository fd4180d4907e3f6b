#pragma once

#include "ipc/transport/ipc.h"

namespace tessarine::overlay {

/// Hands the frames that have already arrived to the transport's handler, and leaves the connection
/// state up to date.
inline void TakeBacklog(IIpc& transport) {
    // This runs on the game's thread, which a peer that never stops sending must not keep.
    constexpr int MaxFrames = 4096;
    for (int taken = 0; taken < MaxFrames && transport.processNextMessage(); ++taken) {
    }
}

} // namespace tessarine::overlay
