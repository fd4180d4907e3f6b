#include "logging/logger.h"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

namespace tessarine {

LoggerHolder::LoggerHolder(LoggerSettings&& settings)
    : settings(std::move(settings)), logger(CreateLogger(this->settings)) {}

LoggerHolder::~LoggerHolder() {
    spdlog::drop(logger->name());
}

LoggerHolder& GetLogger() {
    static LoggerHolder holder({.level = LogLevel::Info, .name = "TSK"});
    return holder;
}

std::shared_ptr<spdlog::logger> CreateLogger(const LoggerSettings& settings) {
    // Built without exceptions, spdlog aborts when a name is registered twice.
    spdlog::drop(settings.name);
    auto logger = spdlog::stdout_color_mt(settings.name, spdlog::color_mode::automatic);
    logger->set_level(static_cast<spdlog::level::level_enum>(ToSpdlogLevel(settings.level)));
    return logger;
}

} // namespace tessarine
