// Linked into the companions of the loader's tests: leaves word that its code has run, and of
// whether its file could have been swapped at that moment.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, void* /*reserved*/) {
    if (reason == DLL_PROCESS_ATTACH) {
        wchar_t path[1024];
        GetModuleFileNameW(module, path, ARRAYSIZE(path));
        HANDLE file =
            CreateFileW(path, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, 0, nullptr);
        const bool locked =
            file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION;
        SetEnvironmentVariableA("TSO_TEST_PROBE", locked ? "locked" : "unlocked");
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
        }
    }
    return TRUE;
}
