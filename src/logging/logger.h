#pragma once

#include <spdlog/logger.h>

#include <cstdint>
#include <exception>
#include <format>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace tessarine {

enum class LogLevel : int32_t { Debug = 0, Info = 1, Warning = 2, Error = 3 };

struct LoggerSettings {
    LogLevel level;
    std::string name;
};

struct LoggerHolder {
    explicit LoggerHolder(LoggerSettings&& settings);
    LoggerHolder(const LoggerHolder&) = delete;
    LoggerHolder& operator=(const LoggerHolder&) = delete;
    ~LoggerHolder();

    LoggerSettings settings;
    std::shared_ptr<spdlog::logger> logger;
};

struct FormatWithLocation {
    FormatWithLocation(const char* format) : format(format) {}

    std::string_view format;
    spdlog::source_loc location;
};

/// The module's one logger, built on first use.
LoggerHolder& GetLogger();

std::shared_ptr<spdlog::logger> CreateLogger(const LoggerSettings& settings);

constexpr int ToSpdlogLevel(LogLevel level) {
    return static_cast<int>(level) + 1;
}

template <class... Values>
void log(LoggerHolder& holder, LogLevel level, const FormatWithLocation& format,
         Values&&... values) {
    const std::string text = std::vformat(format.format, std::make_format_args(values...));
    holder.logger->log(format.location,
                       static_cast<spdlog::level::level_enum>(ToSpdlogLevel(level)),
                       spdlog::string_view_t(text));
}

/// `log` on the module's logger, for code whose outcome must not depend on a log line.
template <class... Values>
void WriteLog(LogLevel level, const FormatWithLocation& format, Values&&... values) noexcept {
    try {
        log(GetLogger(), level, format, std::forward<Values>(values)...);
    } catch (const std::exception&) {
        return; // Out of memory: the line is lost, like one that the sink cannot write.
    }
}

} // namespace tessarine
