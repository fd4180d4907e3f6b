/// \file
/// The provider's side of the stand-in. It repeats the contract's numbers and layout on purpose:
/// built on the client's declarations, it would go along with any mistake in them.
#pragma once

#include "XAsync.h"

extern "C" {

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
