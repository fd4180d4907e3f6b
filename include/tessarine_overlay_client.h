/// \file
/// The Tessarine overlay client hands a game's purchases to the overlay runtime. C99 or C++.
///
/// A game starts the client, buys, reads each result, and releases the client:
///
///     TsOverlayClientInitializeAsyncEx      wait for the block
///     TsOverlayPurchaseAsyncEx              wait for the block
///     TsOverlayGetPurchaseResultSize
///     TsOverlayGetPurchaseResult
///     TsOverlayClientFinalize
///
/// **Strings** are UTF-8 and end in a NUL. The client logs to standard output.
///
/// **Asynchronous calls** run on the task queue of the `XAsyncBlock` that the game passes. The game
/// brings its own XAsync headers and library, and uses them to wait for a call, read its outcome or
/// cancel it. A block must stay valid until its call has completed and its result has been read.
/// A completion callback may call any function here, even if it runs inside one of them.
/// A queue that runs a whole call inside `XAsyncBegin` keeps other threads out of the client
/// meanwhile.
///
/// **The companion library**, tessarine.libHttpClient.Win32.v1.dll, provides XAsync. The first
/// function that needs it loads it from the folder named by TSK_BIN_OVERRIDE_PATH, else by
/// TSK_BIN_PATH, else from the folder of the game's executable. That call checks a signature, which
/// can be slow and which Windows may take to the network: keep it off the frame thread.
///
/// If the companion is missing there, its signature or signer is wrong, or its volume reports no
/// final path (as some RAM disks do), that function does not return: it raises the structured
/// exception `TSO_EXCEPTION_MODULE_NOT_FOUND`. A well-signed one that lacks an XAsync function
/// raises 0xC06D007F. A game may catch either with `__try`/`__except`. Nothing has then been
/// started, counted or sent, and the next call tries again.
///
/// **Before unloading the DLL**, let every call finish and read or drop its result, let the task
/// queue go idle, and release the client. A process that simply exits need do none of this.
#ifndef TESSARINE_OVERLAY_CLIENT_H
#define TESSARINE_OVERLAY_CLIENT_H

#include <stddef.h>
#include <stdint.h>
#include <windows.h>

/// The runtime ended the purchase without completing it.
#define TSO_E_PURCHASE_ENDED ((HRESULT)0xAFA10006)

/// The runtime stayed away, or the client was released, before the purchase was answered.
///
/// **This does not mean that the player has not paid.** A request that had already left may still
/// have been carried out, or be carried out when the runtime returns. Check what the player owns
/// before buying again: a late answer for the same product cannot be told from the retry's answer,
/// nor one with a rewritten or empty product id from the answer to any later purchase.
#define TSO_E_RUNTIME_DISCONNECTED ((HRESULT)0xAFA10007)

/// The runtime did not accept the connection within 5 seconds.
#define TSO_E_INITIALIZATION_TIMEOUT ((HRESULT)0xAFA10008)

#ifndef E_BOUNDS // A standard code, but missing from some toolchains' headers.
#define E_BOUNDS ((HRESULT)0x8000000B)
#endif

/// Code of the structured exception raised when the companion library cannot be loaded.
#define TSO_EXCEPTION_MODULE_NOT_FOUND ((DWORD)0xC06D007E)

#ifdef __cplusplus
#define TSO_NOEXCEPT noexcept
extern "C" {
#else
#define TSO_NOEXCEPT
#endif

struct XAsyncBlock;

/// What to buy. Each string must end within 64 MiB.
typedef struct PurchaseArgs {
    const char* oauthClientId;
    const char* productId;
    uint64_t productQuantity;
    uint32_t titleId;
} PurchaseArgs;

/// The runtime's answer. No field is null, but any may be empty.
typedef struct PurchaseResult {
    const char* productId;     ///< As the runtime names it, which may differ from the request.
    const char* globalOrderId; ///< Grant once per id: one answer can complete several purchases.
    const char* webApplicationErrorCode;
} PurchaseResult;

/// Starts the client and connects it to the runtime.
///
/// Every start that returns S_OK needs one `TsOverlayClientFinalize`, whatever its block completes
/// with. A client connects once: later starts complete with the first one's outcome, a failure too.
/// To try again, release the client and start anew.
///
/// A start that fails is not counted, but may leave a client behind, whose connection has failed.
/// To be rid of it, before a retry or before unloading, start without a block and release.
///
/// \param initArgs Must not be null. It is never read.
/// \param asyncBlock Completes with S_OK once connected; `TSO_E_INITIALIZATION_TIMEOUT`; E_ABORT if
///     cancelled; E_FAIL if the client is released before it has connected; E_UNEXPECTED if the
///     client's first start was refused; or the failure of the task queue. With null the start is
///     counted, but nothing connects and the companion library is not loaded.
/// \return S_OK; E_INVALIDARG; E_OUTOFMEMORY; E_FAIL; or the failure of `XAsyncBegin`.
/// \threadsafety Any thread.
HRESULT __cdecl TsOverlayClientInitializeAsyncEx(const void* initArgs,
                                                 struct XAsyncBlock* asyncBlock) TSO_NOEXCEPT;

/// Matches one successful start. The last release closes the connection and ends the client's
/// threads; a release too many does nothing.
///
/// Calls that are still running stay safe and complete by themselves, within 3 seconds. The release
/// takes at most 4096 waiting frames: a purchase whose answer is among them completes with it, and
/// one still unanswered with `TSO_E_RUNTIME_DISCONNECTED`. A start that joined a connected client
/// completes with S_OK all the same. Read results first: they cannot be read without a client.
///
/// \threadsafety Any thread, but not from `DllMain`.
void __cdecl TsOverlayClientFinalize(void) TSO_NOEXCEPT;

/// Starts a purchase.
///
/// The request is sent once at most. While the connection is down, or no start has opened it, the
/// request is held back. A purchase waits for the runtime four times in its life, 2.9 seconds in
/// all. While the connection stands, or is being made for the first time, there is no time limit.
/// Each progress notification that is queued ahead of the final one adds a step of 10 ms.
///
/// Cancelling the block only asks the runtime to stop: the purchase still completes with the
/// runtime's answer, which may be S_OK. A request that is still held back is never sent, and the
/// purchase completes with E_ABORT when its current wait is over.
///
/// An answer names only its product, and goes to one of the open purchases of that product: the
/// oldest on the latest connection. An answer for a product that only an abandoned request names
/// (one whose purchase ended without an answer of its own) is logged and dropped; a purchase that
/// it was meant for waits on. Any other goes to every open purchase, so grant what the result's
/// `productId` names.
///
/// **Make one purchase at a time.** When they overlap, a refusal of one can end another that is
/// then paid, and two of one product can get each other's outcome.
///
/// \param request Copied: it and its strings need not outlive this function.
/// \param asyncBlock Completes with S_OK if the purchase was made. Nothing was bought after
///     `TSO_E_PURCHASE_ENDED`; after E_FAIL (it failed, or its request could not be sent); and
///     after E_ABORT, but only if the game itself cancelled. The outcome is unknown after
///     `TSO_E_RUNTIME_DISCONNECTED` and E_UNEXPECTED (an answer that the client does not
///     understand). **If the task queue fails or is shut down while the purchase is open, it is
///     unknown whatever the code**, E_ABORT and E_FAIL included.
/// \param reserved Not used.
/// \param opaqueData Not used.
/// \return S_OK if the call has begun. After anything else no request has left or will:
///     E_INVALIDARG for a null block, request or string; E_FAIL without a client, or for a string
///     that is not UTF-8; E_BOUNDS for a string too long; E_OUTOFMEMORY; or the failure of
///     `XAsyncBegin`.
/// \threadsafety Any thread.
HRESULT __cdecl TsOverlayPurchaseAsyncEx(const PurchaseArgs* request,
                                         struct XAsyncBlock* asyncBlock, void* reserved,
                                         const uint8_t* opaqueData) TSO_NOEXCEPT;

/// Tells how large a buffer a finished purchase's result needs.
///
/// \param asyncBlock The purchase's block.
/// \param bufferSize Receives the size in bytes: 0 if the purchase has no result to read.
/// \return S_OK; E_INVALIDARG for a null argument; or the failure of `XAsyncGetResultSize`, such as
///     E_PENDING while the purchase runs.
/// \threadsafety Any thread.
HRESULT __cdecl TsOverlayGetPurchaseResultSize(struct XAsyncBlock* asyncBlock,
                                               size_t* bufferSize) TSO_NOEXCEPT;

/// Reads a finished purchase's result into `buffer`.
///
/// The strings of `*result` point into `buffer`: they live as long as it does, and a copy of the
/// buffer's bytes is not a valid result.
///
/// For a purchase that the runtime ended or failed, this returns that failure and leaves `*result`
/// alone, but a `PurchaseResult` with the runtime's error code is still written at the start of
/// `buffer`, provided that XAsync hands out the results of failed calls. Zero the buffer to tell.
/// After `TSO_E_RUNTIME_DISCONNECTED` there is no result to read.
///
/// Only the block tells a purchase's outcome. E_FAIL from here does not mean that nothing was sent:
/// a paid purchase gives it too, once the client is released.
///
/// \param asyncBlock The purchase's block.
/// \param bufferSize The capacity of `buffer`, in bytes.
/// \param buffer Aligned for a `PurchaseResult`, as memory from `malloc` is.
/// \param result Set to `buffer`, on success only.
/// \param bufferUsed Passed to `XAsyncGetResult` as it is.
/// \return S_OK; E_INVALIDARG for a null block, buffer or `result`; E_FAIL without a client; the
///     purchase's failure; 0x8007007A for too small a buffer; or the failure of `XAsyncGetResult`,
///     such as E_PENDING while the purchase runs.
/// \threadsafety Any thread.
HRESULT __cdecl TsOverlayGetPurchaseResult(struct XAsyncBlock* asyncBlock, size_t bufferSize,
                                           void* buffer, PurchaseResult** result,
                                           size_t* bufferUsed) TSO_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
