#include "ipc/transport/runtime_endpoint.h"

#include "logging/logger.h"

#include <windows.h>

#include <shlobj.h>

namespace tessarine::overlay {

std::string MakeRuntimeEndpoint(uint32_t processId) {
    const std::wstring appData = GetAppDataFolder();
    if (appData.empty()) {
        WriteLog(LogLevel::Error, "Failed to get appdata directory.");
        return {};
    }
    const std::wstring folder = appData + L"Tessarine\\Overlay";
    if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        WriteLog(LogLevel::Error, "Failed to create directory: {}", WideToUtf8(folder));
        return {};
    }
    return WideToUtf8(std::format(L"ipc://{}\\TSORuntimeIpc{}", folder, processId));
}

std::wstring GetAppDataFolder() {
    wchar_t path[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path))) {
        return {};
    }
    return std::wstring(path) + L'\\';
}

std::string WideToUtf8(const std::wstring& text) {
    const auto convert = [&](char* buffer, int size) {
        return WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, buffer, size, nullptr, nullptr);
    };
    const int sizeWithNul = convert(nullptr, 0);
    if (sizeWithNul == 0) {
        return {};
    }
    std::string utf8(static_cast<size_t>(sizeWithNul) - 1, '\0');
    convert(utf8.data(), sizeWithNul);
    return utf8;
}

} // namespace tessarine::overlay
