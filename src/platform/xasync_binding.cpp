#include "platform/xasync.h"

#include <delayimp.h>

#include <atomic>

namespace tessarine {

void BindXAsync() {
    // Not a guarded static: the exception of a failed load would leave its guard locked.
    static constinit std::atomic<bool> bound = false;
    if (!bound) {
        bound = SUCCEEDED(__HrLoadAllImportsForDll("tessarine.libHttpClient.Win32.v1.dll"));
    }
}

} // namespace tessarine
