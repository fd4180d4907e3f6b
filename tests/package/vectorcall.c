// Linked, but never run.
#include <tessarine_overlay_client.h>

void CallEveryExport(void) {
    TsOverlayClientInitializeAsyncEx(NULL, NULL);
    TsOverlayPurchaseAsyncEx(NULL, NULL, NULL, NULL);
    TsOverlayGetPurchaseResultSize(NULL, NULL);
    TsOverlayGetPurchaseResult(NULL, 0, NULL, NULL, NULL);
    TsOverlayClientFinalize();
}
