// A game that starts the overlay client, buys one thing, and releases the client.
#include <XAsync.h>
#include <tessarine_overlay_client.h>

#include <stdio.h>
#include <stdlib.h>

static HRESULT Report(const char* what, HRESULT hr) {
    fprintf(stderr, "%s (0x%08lx)\n", what, (unsigned long)hr);
    return hr;
}

// On success the caller frees `*result`. A real game would not block here: it would set the block's
// callback, or look at its status once a frame.
static HRESULT Buy(XAsyncBlock* block, PurchaseResult** result) {
    const PurchaseArgs request = {.oauthClientId = "sample-client",
                                  .productId = "sample-product",
                                  .productQuantity = 1,
                                  .titleId = 905};
    HRESULT hr = TsOverlayPurchaseAsyncEx(&request, block, NULL, NULL);
    if (FAILED(hr)) {
        return Report("The purchase could not be started", hr);
    }

    // These two codes can be trusted because no other purchase is open and the queue outlives this
    // one. E_ABORT could only come from the queue, since this game never cancels.
    hr = XAsyncWait(block, INFINITE);
    if (hr == TSO_E_PURCHASE_ENDED || hr == E_FAIL) {
        return Report("Nothing was bought", hr);
    }
    if (FAILED(hr)) {
        return Report("The outcome is unknown; check what the player owns before a retry", hr);
    }

    size_t size = 0;
    hr = TsOverlayGetPurchaseResultSize(block, &size);
    if (SUCCEEDED(hr)) {
        void* buffer = malloc(size);
        hr = buffer ? TsOverlayGetPurchaseResult(block, size, buffer, result, NULL) : E_OUTOFMEMORY;
        if (FAILED(hr)) {
            free(buffer);
        }
    }
    return FAILED(hr) ? Report("The purchase was made, but its result could not be read", hr) : hr;
}

int main(void) {
    XAsyncQueue* queue = XAsyncQueueCreate(XAsyncQueueWorkers);
    XAsyncBlock start = {.queue = queue};
    XAsyncBlock purchase = {.queue = queue};
    PurchaseResult* result = NULL;

    const int initArgs = 0; // Never read, but must not be null.
    HRESULT hr = TsOverlayClientInitializeAsyncEx(&initArgs, &start);
    if (FAILED(hr)) {
        Report("The overlay client could not be started", hr);
    } else {
        hr = XAsyncWait(&start, INFINITE);
        hr = FAILED(hr) ? Report("The overlay runtime is not there", hr) : Buy(&purchase, &result);
        TsOverlayClientFinalize();
    }
    XAsyncQueueClose(queue);

    if (FAILED(hr)) {
        return EXIT_FAILURE;
    }
    // A real game grants here, unless it has already granted this order id.
    printf("Bought %s, order id: %s\n", result->productId, result->globalOrderId);
    free(result);
    return EXIT_SUCCESS;
}
