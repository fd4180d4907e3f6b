#pragma once

#include "support/testing.h"

#include <XAsync.h>

#include <atomic>
#include <functional>

/// An async block with a queue of its own.
struct AsyncCall : XAsyncBlock {
    explicit AsyncCall(XAsyncQueueMode mode = XAsyncQueueManual)
        : XAsyncBlock{.queue = XAsyncQueueCreate(mode), .callback = notify}, ownQueue(queue) {}
    AsyncCall(const AsyncCall&) = delete;
    AsyncCall& operator=(const AsyncCall&) = delete;
    ~AsyncCall() { XAsyncQueueClose(ownQueue); }

    HRESULT status() { return XAsyncGetStatus(this); }
    int64_t delay() { return XAsyncGetDelay(this); }
    HRESULT wait() { return XAsyncWait(this, Patience / 1ms); }

    HRESULT step() {
        XAsyncRunStep(this);
        return status();
    }

    /// Steps until the call completes, skipping the delays.
    HRESULT finish() {
        EXPECT_TRUE(WaitUntil([&] { return step() != E_PENDING; }));
        return status();
    }

    std::function<void()> onCompleted;
    std::atomic<int> completions = 0;

private:
    static void notify(XAsyncBlock* block) {
        auto& call = static_cast<AsyncCall&>(*block);
        if (call.onCompleted) {
            call.onCompleted();
        }
        ++call.completions;
    }

    XAsyncQueue* ownQueue;
};
