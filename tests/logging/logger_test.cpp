#include "logging/logger.h"

#include "support/testing.h"

#include <spdlog/spdlog.h>

#include <regex>

using namespace tessarine;

TEST(Logger, WritesInfoAndAboveAsPlainLines) {
    log(GetLogger(), LogLevel::Debug, "hidden");
    log(GetLogger(), LogLevel::Info, "plain 0x%08x");
    log(GetLogger(), LogLevel::Warning, "text:[{}]", "{braces}");
    log(GetLogger(), LogLevel::Error, "{} and {}", std::string("text"), int64_t{-1});

    const std::regex time(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\])");
    EXPECT_EQ(std::regex_replace(TakeLog(), time, "T"), "T [TSK] [info] plain 0x%08x\n"
                                                        "T [TSK] [warning] text:[{braces}]\n"
                                                        "T [TSK] [error] text and -1\n");
}

TEST(Logger, HolderReplacesALoggerOfItsNameAndUnregistersItsOwn) {
    const auto earlier = CreateLogger({LogLevel::Info, "other"});
    {
        const LoggerHolder holder({LogLevel::Error, "other"});
        EXPECT_EQ(spdlog::get("other"), holder.logger);
    }
    EXPECT_EQ(spdlog::get("other"), nullptr);
}
