#include "api/initialization_observer.h"

#include "api/exception.h"
#include "logging/logger.h"
#include "platform/task_reference.h"
#include "tessarine_overlay_client.h"

#include <atomic>
#include <utility>

namespace tessarine::overlay {

/// What an observer and its tasks share.
struct InitializationContext {
    InitializationContext(const InitializationObserver* observer, std::weak_ptr<IIpc> ipcClient,
                          std::chrono::seconds timeout)
        : observer(observer), ipcClient(std::move(ipcClient)), timeout(timeout) {}

    ~InitializationContext() {
        WriteLog(LogLevel::Debug, "Deleting initialization context, refCount:[{}]", 0);
    }

    const InitializationObserver* const observer; ///< May be gone: never follow it.
    const std::weak_ptr<IIpc> ipcClient;
    const std::chrono::steady_clock::time_point startTime = std::chrono::steady_clock::now();
    const std::chrono::seconds timeout;
    std::atomic<HRESULT> result = E_UNEXPECTED; ///< Stays so if the primary's Begin never runs.
};

namespace {

constexpr uint32_t PollIntervalMs = 10;

/// One call's share of the context. A Cancel can race a step; whichever settles the task ends it.
class Task : public TaskReference<Task> {
public:
    Task(std::shared_ptr<InitializationContext> shared, bool isPrimary)
        : context(std::move(shared)), outcome(isPrimary ? context->result : ownOutcome) {}

    bool isSettled() const { return outcome != E_PENDING; }

    /// For Begin and DoWork, which end the call by returning a failure.
    HRESULT fail(HRESULT failure) { return settle(failure) ? failure : E_PENDING; }

    void complete(XAsyncBlock* block, HRESULT result) {
        if (settle(result)) {
            XAsyncComplete(block, result, 0);
        }
    }

    HRESULT scheduleFirstStep(XAsyncBlock* block) {
        const HRESULT hr = XAsyncSchedule(block, 0);
        return FAILED(hr) && settle(hr) ? hr : S_OK;
    }

    HRESULT scheduleNextStep(XAsyncBlock* block) {
        if (isSettled()) {
            return E_PENDING;
        }
        const HRESULT hr = XAsyncSchedule(block, PollIntervalMs);
        if (SUCCEEDED(hr) || !settle(hr)) {
            return E_PENDING;
        }
        WriteLog(LogLevel::Error, "Failed to schedule async task");
        return hr;
    }

    const std::shared_ptr<InitializationContext> context;

private:
    bool settle(HRESULT result) {
        HRESULT pending = E_PENDING;
        return outcome.compare_exchange_strong(pending, result);
    }

    std::atomic<HRESULT> ownOutcome = E_PENDING;
    std::atomic<HRESULT>& outcome; ///< The primary's is the one that the subordinates wait for.
};

std::shared_ptr<Task> AcquireTask(XAsyncOp op, const XAsyncProviderData& data) {
    auto task = Task::acquire(op, data);
    if (!task) {
        WriteLog(LogLevel::Error, "Failed to acquire initialization context.");
    }
    return task;
}

std::shared_ptr<IIpc> LockTransport(const InitializationContext& context) {
    if (!context.observer) {
        WriteLog(LogLevel::Error, "InitializationObserver is null.");
        return nullptr;
    }
    auto transport = context.ipcClient.lock();
    if (!transport) {
        WriteLog(LogLevel::Error, "IpcClient is null.");
    }
    return transport;
}

HRESULT PollConnection(IIpc& transport) noexcept {
    return internal::CatchAsHResult([&] {
        // A failed opening is simply tried again by the next step.
        transport.openConnection();
        transport.processNextMessage();
        return IsConnected(transport.getConnectionState()) ? S_OK : E_PENDING;
    });
}

HRESULT RunPrimaryStep(Task& task, IIpc& transport, XAsyncBlock* block) {
    if (task.isSettled()) {
        return E_PENDING;
    }
    HRESULT result = TSO_E_INITIALIZATION_TIMEOUT;
    if (std::chrono::steady_clock::now() - task.context->startTime > task.context->timeout) {
        WriteLog(LogLevel::Error, "Initialization task timed out.");
    } else {
        result = PollConnection(transport);
    }
    if (result == E_PENDING) {
        return task.scheduleNextStep(block);
    }
    task.complete(block, result);
    return E_PENDING;
}

} // namespace

InitializationObserver::InitializationObserver(std::shared_ptr<IIpc> ipcClient,
                                               const std::chrono::seconds& timeout)
    : ipcClient(std::move(ipcClient)), timeout(timeout) {}

HRESULT InitializationObserver::start(XAsyncBlock* asyncBlock) {
    const bool isPrimary = !context;
    std::shared_ptr<Task> task;
    try {
        if (isPrimary) {
            task = std::make_shared<Task>(
                std::make_shared<InitializationContext>(this, ipcClient, timeout), true);
            context = task->context;
        } else {
            WriteLog(LogLevel::Debug, "Primary task in progress, creating subordinate task.");
            task = std::make_shared<Task>(context, false);
        }
    } catch (const std::bad_alloc& error) {
        WriteLog(LogLevel::Error, "Failed to start initialization task: {}", error.what());
        return E_OUTOFMEMORY;
    }
    return XAsyncBegin(asyncBlock, task.get(), nullptr, "start",
                       isPrimary ? primaryProvider : subordinateProvider);
}

HRESULT InitializationObserver::primaryProvider(XAsyncOp op,
                                                const XAsyncProviderData* data) noexcept {
    const auto task = AcquireTask(op, *data);
    if (!task) {
        return E_FAIL;
    }
    if (op == XAsyncOp::Begin) {
        task->context->result = E_PENDING;
    }
    const auto transport = LockTransport(*task->context);
    if (!transport) {
        return op == XAsyncOp::Begin || op == XAsyncOp::DoWork ? task->fail(E_FAIL) : E_FAIL;
    }
    switch (op) {
    case XAsyncOp::Begin:
        return task->scheduleFirstStep(data->async);
    case XAsyncOp::DoWork:
        return RunPrimaryStep(*task, *transport, data->async);
    case XAsyncOp::Cancel:
        task->complete(data->async, E_ABORT);
        return S_OK;
    default:
        return S_OK;
    }
}

HRESULT InitializationObserver::subordinateProvider(XAsyncOp op,
                                                    const XAsyncProviderData* data) noexcept {
    const auto task = AcquireTask(op, *data);
    if (!task) {
        return E_FAIL;
    }
    switch (op) {
    case XAsyncOp::Begin:
        return task->scheduleFirstStep(data->async);
    case XAsyncOp::DoWork:
        if (const HRESULT result = task->context->result; result != E_PENDING) {
            task->complete(data->async, result);
            return E_PENDING;
        }
        return task->scheduleNextStep(data->async);
    case XAsyncOp::Cancel:
        task->complete(data->async, E_ABORT);
        return S_OK;
    default:
        return S_OK;
    }
}

} // namespace tessarine::overlay
