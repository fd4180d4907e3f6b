#include "runtime/runtime.h"

#include <cstdlib>
#include <filesystem>
#include <format>
#include <stdexcept>

std::string standin::EndpointFor(uint32_t processId) {
    const wchar_t* appData = _wgetenv(L"APPDATA");
    if (!appData) {
        throw std::runtime_error("APPDATA is not set");
    }
    const auto folder = std::filesystem::path(appData) / "Tessarine" / "Overlay";
    std::filesystem::create_directories(folder);
    return std::format(R"(ipc://{}\TSORuntimeIpc{})", folder.string(), processId);
}
