#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

// The companion library's calls, as far as the client uses them.
//
// A provider's Begin runs inside XAsyncBegin. A Begin or DoWork that returns a failure ends the
// call with it. Cleanup comes once, last, and only if Begin ran; it may run inside XAsyncComplete,
// and so inside an XAsyncSchedule whose queue runs the step at once.
//
// A block stays valid while one of its call's operations runs, even if another has completed the
// call. The start's Cancel relies on that: a step that it races may still pass the block to XAsync.
extern "C" {

struct XAsyncBlock;

enum class XAsyncOp : uint32_t { Begin = 0, DoWork = 1, GetResult = 2, Cancel = 3, Cleanup = 4 };

struct XAsyncProviderData {
    XAsyncBlock* async;
    size_t bufferSize;
    void* buffer;
    void* context;
};

using XAsyncProvider = HRESULT(XAsyncOp op, const XAsyncProviderData* data);

HRESULT XAsyncBegin(XAsyncBlock* block, void* context, const void* identity,
                    const char* identityName, XAsyncProvider* provider);
HRESULT XAsyncSchedule(XAsyncBlock* block, uint32_t delayInMs);
void XAsyncComplete(XAsyncBlock* block, HRESULT result, size_t requiredBufferSize);
HRESULT XAsyncGetResultSize(XAsyncBlock* block, size_t* bufferSize);
HRESULT XAsyncGetResult(XAsyncBlock* block, const void* identity, size_t bufferSize, void* buffer,
                        size_t* bufferUsed);
}

namespace tessarine {

/// Loads the companion library now, so that no later XAsync call has to.
///
/// A failed load raises a structured exception, which runs no destructors. Call this before taking
/// a lock, owning anything or changing any state.
void BindXAsync();

} // namespace tessarine
