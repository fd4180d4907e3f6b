#include "tessarine_overlay_client.h"

#include "api/checked_str_len.h"
#include "api/client_slot.h"
#include "api/exception.h"
#include "logging/logger.h"
#include "platform/xasync.h"

using namespace tessarine;
using namespace tessarine::overlay;
using tessarine::internal::CatchAsHResult;
using tessarine::internal::CheckedStrLen;

namespace {

constexpr size_t MaxRequestStringBytes = 0x4000000;

HRESULT RejectArgument(const char* complaint) {
    WriteLog(LogLevel::Error, complaint);
    return E_INVALIDARG;
}

bool RequireClient() {
    const std::lock_guard lock(g_clientMutex);
    if (!g_client) {
        WriteLog(LogLevel::Error, "The Overlay Client is not initialized");
    }
    return g_client != nullptr;
}

HRESULT StartPurchase(const PurchaseArgs* request, XAsyncBlock* asyncBlock,
                      const uint8_t* opaqueData) {
    const std::lock_guard lock(g_clientMutex);
    if (!RequireClient()) {
        return E_FAIL;
    }
    WriteLog(LogLevel::Debug, "Validating purchase request strings");
    WriteLog(LogLevel::Debug, "OAuth Client ID length:[{}]",
             CheckedStrLen(request->oauthClientId, MaxRequestStringBytes));
    WriteLog(LogLevel::Debug, "Product ID length:[{}]",
             CheckedStrLen(request->productId, MaxRequestStringBytes));
    const auto client = g_client;
    return client->startPurchase(request, asyncBlock, opaqueData);
}

} // namespace

HRESULT TsOverlayPurchaseAsyncEx(const PurchaseArgs* request, XAsyncBlock* asyncBlock,
                                 void* /*reserved*/, const uint8_t* opaqueData) noexcept {
    if (!asyncBlock) {
        return RejectArgument("Invalid async block provided");
    }
    if (!request) {
        return RejectArgument("Invalid purchase request provided");
    }
    if (!request->oauthClientId) {
        return RejectArgument("Invalid OAuth Client ID provided");
    }
    if (!request->productId) {
        return RejectArgument("Invalid Product ID provided");
    }
    // Without a client nothing needs the companion, and it must not be loaded under the mutex:
    // hence this test, and another once the mutex is held for good.
    if (!RequireClient()) {
        return E_FAIL;
    }
    BindXAsync();
    return CatchAsHResult([&] { return StartPurchase(request, asyncBlock, opaqueData); });
}

HRESULT TsOverlayGetPurchaseResultSize(XAsyncBlock* asyncBlock, size_t* bufferSize) noexcept {
    if (!asyncBlock) {
        return RejectArgument("Invalid async block provided");
    }
    if (!bufferSize) {
        return RejectArgument("Invalid bufferSize provided");
    }
    BindXAsync();
    return XAsyncGetResultSize(asyncBlock, bufferSize);
}

HRESULT TsOverlayGetPurchaseResult(XAsyncBlock* asyncBlock, size_t bufferSize, void* buffer,
                                   PurchaseResult** result, size_t* bufferUsed) noexcept {
    if (!buffer) {
        return RejectArgument("A valid bufferLength container must be supplied when querying for "
                              "purchaseHandle size");
    }
    if (!asyncBlock) {
        return RejectArgument("Invalid async block provided");
    }
    if (!result) {
        return RejectArgument("Invalid result pointer provided");
    }
    if (!RequireClient()) {
        return E_FAIL;
    }
    BindXAsync();
    const HRESULT hr =
        XAsyncGetResult(asyncBlock, reinterpret_cast<const void*>(&TsOverlayPurchaseAsyncEx),
                        bufferSize, buffer, bufferUsed);
    if (FAILED(hr)) {
        WriteLog(LogLevel::Error, "Failed to get purchase result:[0x{:08x}]",
                 static_cast<uint32_t>(hr));
        return hr;
    }
    *result = static_cast<PurchaseResult*>(buffer);
    return hr;
}
