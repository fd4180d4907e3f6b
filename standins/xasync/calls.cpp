/*
 * Carries asynchronous calls from Begin to Cleanup, with the open and unread ones in one
 * process-wide map keyed by block. XAsyncBegin enters a call, XAsyncSchedule gives it a next step,
 * and a worker, the scheduling thread or XAsyncRunStep runs that step through RunOperation. A
 * completion goes through MarkCompleted and then Deliver, which copies the outcome to the block.
 * Helpers that take a Lock need it held and return with it held, but release it around the
 * provider and the callback, so the map may have changed by then.
 */
#include "XAsync.h"
#include "XAsyncProvider.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

struct XAsyncQueue {
    XAsyncQueueMode mode = XAsyncQueueManual;
    XAsyncQueueFault fault = XAsyncFaultNone;
    bool closing = false;
    std::condition_variable workChanged;
    std::vector<std::thread> workers;
};

namespace {

using Clock = std::chrono::steady_clock;
using Lock = std::unique_lock<std::mutex>;

constexpr int WorkerCount = 4;

struct Call {
    enum class Phase { Open, Completed, Delivered };

    XAsyncBlock* block = nullptr; ///< The game may free it once the call is delivered.
    XAsyncQueue* queue = nullptr;
    void* context = nullptr;
    XAsyncProvider* provider = nullptr;

    Phase phase = Phase::Open;
    // Above 1 when, say, a Cancel arrives while a step is inside the provider.
    int runningOperations = 0;
    // False once a failed Begin is to be returned by XAsyncBegin itself, so that the game does not
    // hear of it twice.
    bool callsBack = true;
    bool steppingInline = false;
    // Set exactly while a step is scheduled; 0 is a delay like any other.
    std::optional<uint32_t> delayMs;
    Clock::time_point due;
    HRESULT result = E_PENDING;
    size_t resultSize = 0;
};
using CallPtr = std::shared_ptr<Call>;

/// Everything is under one mutex, which is never held while a provider or a callback runs.
struct State {
    std::mutex mutex;
    std::condition_variable delivered;
    std::map<XAsyncBlock*, CallPtr> calls; ///< Until their Cleanup.
};

// Never destroyed: a process may exit while workers run.
State& GetState() {
    static auto* state = new State;
    return *state;
}

// Needs the mutex. The shared pointer keeps the call alive for a caller that releases the lock,
// even if another thread takes it off the map.
CallPtr FindCall(XAsyncBlock* block, Call::Phase phase) {
    const auto found = GetState().calls.find(block);
    return found != GetState().calls.end() && found->second->phase == phase ? found->second
                                                                            : nullptr;
}

HRESULT StatusOf(const XAsyncBlock* block) {
    return block->internal.begun ? block->internal.status : E_INVALIDARG;
}

HRESULT CallProvider(Lock& lock, const Call& call, XAsyncOp op, size_t size = 0,
                     void* buffer = nullptr) {
    const XAsyncProviderData data{call.block, size, buffer, call.context};
    lock.unlock();
    const HRESULT hr = call.provider(op, &data);
    lock.lock();
    return hr;
}

void MarkCompleted(Call* call, HRESULT result, size_t resultSize) {
    if (!call || call->phase != Call::Phase::Open) {
        std::fputs("XAsync stand-in: a call was completed twice\n", stderr);
        std::abort();
    }
    call->phase = Call::Phase::Completed;
    // Drops a step that was still scheduled, so that none runs after completion.
    call->delayMs.reset();
    call->result = result;
    call->resultSize = resultSize;
}

/// Tells the game. A call with a result lives on until that has been read.
void Deliver(Lock& lock, Call& call) {
    call.phase = Call::Phase::Delivered;
    call.block->internal.status = call.result;
    call.block->internal.resultSize = call.resultSize;
    // Taken off the map before the callback, which may thus begin a new call on the same block.
    if (call.resultSize == 0) {
        GetState().calls.erase(call.block);
    }
    GetState().delivered.notify_all();
    if (const auto callback = call.block->callback; callback && call.callsBack) {
        lock.unlock();
        callback(call.block);
        lock.lock();
    }
    if (call.resultSize == 0) {
        CallProvider(lock, call, XAsyncOp::Cleanup);
    }
}

/// Runs Begin, DoWork or Cancel. A completion is delivered when no other operation is running.
HRESULT RunOperation(Lock& lock, Call& call, XAsyncOp op) {
    ++call.runningOperations;
    const HRESULT hr = CallProvider(lock, call, op);
    --call.runningOperations;

    // E_PENDING means that the call goes on, and a Cancel's return value is ignored.
    const bool failed = op != XAsyncOp::Cancel && FAILED(hr) && hr != E_PENDING;
    if (failed) {
        // Aborts if the provider completed the call and then returned a failure as well.
        MarkCompleted(&call, hr, 0);
        call.callsBack = op != XAsyncOp::Begin || call.queue->fault == XAsyncFaultRefuseWorkQuietly;
    }
    // With a Cancel inside a step the count is 2, so XAsyncComplete only marks the call. The
    // Cancel returns and leaves 1, the step returns and leaves 0, and the call is delivered here.
    if (call.phase == Call::Phase::Completed && call.runningOperations == 0) {
        Deliver(lock, call);
    }
    return call.callsBack ? S_OK : hr;
}

void RunStep(Lock& lock, Call& call) {
    // Cleared first, because XAsyncSchedule refuses a call that still has a step scheduled.
    call.delayMs.reset();
    RunOperation(lock, call, XAsyncOp::DoWork);
}

/// A loop, so that a step which schedules the next one does not recurse.
void RunStepsInline(Lock& lock, Call& call) {
    call.steppingInline = true;
    while (call.delayMs) {
        if (const auto due = call.due; Clock::now() < due) {
            call.queue->workChanged.wait_until(lock, due);
        } else {
            RunStep(lock, call);
        }
    }
    call.steppingInline = false;
}

void RunWorker(XAsyncQueue& queue) {
    Lock lock(GetState().mutex);
    while (!queue.closing) {
        CallPtr next;
        for (const auto& [block, call] : GetState().calls) {
            if (call->queue == &queue && call->delayMs && (!next || call->due < next->due)) {
                // Ends up as the call of this queue that is due first, and keeps it alive while
                // its step runs unlocked.
                next = call;
            }
        }
        if (!next) {
            queue.workChanged.wait(lock);
        } else if (const auto due = next->due; Clock::now() < due) {
            // Waits on a copy of the time, since another worker may run the step and schedule the
            // next while the mutex is released.
            queue.workChanged.wait_until(lock, due);
        } else {
            RunStep(lock, *next);
        }
    }
}

void Discard(Lock& lock, Call& call) {
    GetState().calls.erase(call.block);
    CallProvider(lock, call, XAsyncOp::Cleanup);
}

} // namespace

XAsyncQueue* XAsyncQueueCreate(XAsyncQueueMode mode) {
    auto queue = std::make_unique<XAsyncQueue>();
    queue->mode = mode;
    for (int i = 0; mode == XAsyncQueueWorkers && i < WorkerCount; ++i) {
        queue->workers.emplace_back(RunWorker, std::ref(*queue));
    }
    return queue.release();
}

void XAsyncQueueSetFault(XAsyncQueue* queue, XAsyncQueueFault fault) {
    const Lock lock(GetState().mutex);
    queue->fault = fault;
}

void XAsyncQueueClose(XAsyncQueue* queue) {
    // Declared before the lock, so that the mutex is released before the queue is destroyed.
    const std::unique_ptr<XAsyncQueue> owner(queue);
    Lock lock(GetState().mutex);
    queue->closing = true;
    queue->workChanged.notify_all();
    // A worker needs the mutex to see that the queue is closing; joining with it held would hang.
    lock.unlock();
    for (std::thread& worker : queue->workers) {
        worker.join();
    }
    lock.lock();
    // Goes through a copy, because Discard erases from the map and releases the mutex.
    for (const auto& [block, call] : std::map(GetState().calls)) {
        if (call->queue == queue) {
            Discard(lock, *call);
        }
    }
}

HRESULT XAsyncBegin(XAsyncBlock* block, void* context, const void* identity,
                    const char* /*identityName*/, XAsyncProvider* provider) {
    Lock lock(GetState().mutex);
    if (!block->queue || StatusOf(block) == E_PENDING) {
        return E_INVALIDARG;
    }
    // The last call's result was never read: its provider still needs a Cleanup before the block
    // is reused.
    if (const auto unread = FindCall(block, Call::Phase::Delivered)) {
        Discard(lock, *unread);
    }
    CallPtr call;
    try {
        call = std::make_shared<Call>(
            Call{.block = block, .queue = block->queue, .context = context, .provider = provider});
        GetState().calls[block] = call;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // Set before Begin runs, as the provider may schedule or complete the call inside it.
    block->internal = {.begun = true, .status = E_PENDING, .resultSize = 0, .identity = identity};
    return RunOperation(lock, *call, XAsyncOp::Begin);
}

HRESULT XAsyncSchedule(XAsyncBlock* block, uint32_t delayInMs) {
    Lock lock(GetState().mutex);
    const auto call = FindCall(block, Call::Phase::Open);
    if (!call || call->delayMs) {
        return E_UNEXPECTED;
    }
    if (call->queue->fault != XAsyncFaultNone) {
        return XASYNC_E_REFUSED;
    }
    call->delayMs = delayInMs;
    if (call->queue->mode == XAsyncQueueManual) {
        return S_OK;
    }
    call->due = Clock::now() + std::chrono::milliseconds(delayInMs);
    call->queue->workChanged.notify_all();
    // A step that schedules from within the loop only leaves its delay for the loop to find. A
    // call completed by these steps inside Begin is delivered once Begin returns.
    if (call->queue->mode == XAsyncQueueImmediate && !call->steppingInline) {
        RunStepsInline(lock, *call);
    }
    return S_OK;
}

void XAsyncComplete(XAsyncBlock* block, HRESULT result, size_t requiredBufferSize) {
    Lock lock(GetState().mutex);
    const auto call = FindCall(block, Call::Phase::Open);
    MarkCompleted(call.get(), result, requiredBufferSize);
    // The one operation may be the step that is completing the call, so delivery, and Cleanup if
    // there is no result, can run before that step returns.
    if (call->runningOperations <= 1) {
        Deliver(lock, *call);
    }
}

HRESULT XAsyncGetResultSize(XAsyncBlock* block, size_t* bufferSize) {
    const Lock lock(GetState().mutex);
    if (!block->internal.begun || block->internal.status == E_PENDING) {
        return StatusOf(block);
    }
    *bufferSize = block->internal.resultSize;
    return S_OK;
}

HRESULT XAsyncGetResult(XAsyncBlock* block, const void* identity, size_t bufferSize, void* buffer,
                        size_t* bufferUsed) {
    Lock lock(GetState().mutex);
    if (identity != block->internal.identity) {
        return E_INVALIDARG;
    }
    const auto call = FindCall(block, Call::Phase::Delivered);
    if (!call) {
        // E_PENDING counts as a failure here, so a running call reports it. A success without a
        // stored result, or one read before, gives E_UNEXPECTED.
        return FAILED(StatusOf(block)) ? StatusOf(block) : E_UNEXPECTED;
    }
    // The call stays on the map, so the game can try again with a larger buffer.
    if (bufferSize < call->resultSize) {
        return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    }
    GetState().calls.erase(block);
    const HRESULT hr = CallProvider(lock, *call, XAsyncOp::GetResult, bufferSize, buffer);
    CallProvider(lock, *call, XAsyncOp::Cleanup);
    if (bufferUsed) {
        *bufferUsed = call->resultSize;
    }
    return hr;
}

HRESULT XAsyncGetStatus(XAsyncBlock* block) {
    const Lock lock(GetState().mutex);
    return StatusOf(block);
}

HRESULT XAsyncWait(XAsyncBlock* block, uint32_t timeoutMs) {
    Lock lock(GetState().mutex);
    GetState().delivered.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [&] { return StatusOf(block) != E_PENDING; });
    return StatusOf(block);
}

void XAsyncCancel(XAsyncBlock* block) {
    Lock lock(GetState().mutex);
    if (const auto call = FindCall(block, Call::Phase::Open)) {
        // This only asks: the provider decides whether to complete the call.
        RunOperation(lock, *call, XAsyncOp::Cancel);
    }
}

int64_t XAsyncGetDelay(XAsyncBlock* block) {
    const Lock lock(GetState().mutex);
    const auto call = FindCall(block, Call::Phase::Open);
    const auto delayMs = call ? call->delayMs : std::nullopt;
    return delayMs ? int64_t{*delayMs} : -1;
}

bool XAsyncRunStep(XAsyncBlock* block) {
    Lock lock(GetState().mutex);
    const auto call = FindCall(block, Call::Phase::Open);
    if (!call || !call->delayMs) {
        return false;
    }
    RunStep(lock, *call);
    return true;
}
