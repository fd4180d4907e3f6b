/// \file
/// The game's side of a stand-in for the companion library. For development only.
///
/// It is strict where it can be: a call that is completed twice aborts the process, and Cleanup
/// runs as early as it may.
#ifndef STANDIN_XASYNC_H
#define STANDIN_XASYNC_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <windows.h>

/// What `XAsyncSchedule` fails with on a queue that refuses work.
#define XASYNC_E_REFUSED ((HRESULT)0x80070005)

#ifdef __cplusplus
extern "C" {
#endif

typedef enum XAsyncQueueMode {
    XAsyncQueueWorkers,  ///< A few threads run the steps as they fall due.
    XAsyncQueueManual,   ///< Steps run only in `XAsyncRunStep`, whatever their delay.
    XAsyncQueueImmediate ///< Steps run inside `XAsyncSchedule`, which sleeps out their delays.
} XAsyncQueueMode;

typedef enum XAsyncQueueFault {
    XAsyncFaultNone,
    XAsyncFaultRefuseWork, ///< `XAsyncSchedule` fails, and with it `XAsyncBegin`.
    /// The same, but `XAsyncBegin` succeeds and reports a failed Begin through the block.
    XAsyncFaultRefuseWorkQuietly
} XAsyncQueueFault;

typedef struct XAsyncQueue XAsyncQueue;

/// Zero it, then set the first three members.
typedef struct XAsyncBlock {
    XAsyncQueue* queue;                          ///< `XAsyncBegin` refuses a block without one.
    void (*callback)(struct XAsyncBlock* block); ///< Optional. Runs on the completing thread.
    void* context;

    struct {
        bool begun;
        HRESULT status;
        size_t resultSize;
        const void* identity;
    } internal;
} XAsyncBlock;

XAsyncQueue* XAsyncQueueCreate(XAsyncQueueMode mode);
void XAsyncQueueSetFault(XAsyncQueue* queue, XAsyncQueueFault fault);

/// Waits for running steps and callbacks, then cleans up the calls that are open or unread.
void XAsyncQueueClose(XAsyncQueue* queue);

/// The call's outcome; E_PENDING while it runs; E_INVALIDARG if none was begun on the block.
HRESULT XAsyncGetStatus(XAsyncBlock* block);

/// `XAsyncGetStatus`, once the call has completed or the time is up. Its callback may still run.
HRESULT XAsyncWait(XAsyncBlock* block, uint32_t timeoutMs);

void XAsyncCancel(XAsyncBlock* block);

/// The delay in milliseconds that the call's next step asked for, or -1 if none is scheduled.
int64_t XAsyncGetDelay(XAsyncBlock* block);

/// Runs the call's next step on this thread, now. False if none is scheduled.
bool XAsyncRunStep(XAsyncBlock* block);

#ifdef __cplusplus
}
#endif

#endif
