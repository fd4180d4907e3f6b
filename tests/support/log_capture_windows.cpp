#include "support/log_capture.h"

#include <windows.h>

#include <filesystem>
#include <format>

namespace {

HANDLE g_reader = nullptr;

} // namespace

void CaptureLog() {
    const auto path =
        std::filesystem::temp_directory_path() / std::format("tso-{}.log", GetCurrentProcessId());
    const auto open = [&](DWORD access, DWORD disposition, DWORD flags) {
        return CreateFileW(path.c_str(), access,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           disposition, flags, nullptr);
    };
    // The C runtime already has its handle, so the tests' own output stays where it was.
    SetStdHandle(STD_OUTPUT_HANDLE, open(GENERIC_WRITE, CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE));
    g_reader = open(GENERIC_READ, OPEN_EXISTING, 0);
}

std::string TakeLog() {
    std::string text;
    char chunk[4096];
    for (DWORD size = 0; ReadFile(g_reader, chunk, sizeof chunk, &size, nullptr) && size > 0;) {
        text.append(chunk, size);
    }
    std::erase(text, '\r');
    return text;
}
