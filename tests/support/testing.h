#pragma once

#include "support/log_capture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

constexpr auto Patience = 60s;

template <class Condition>
[[nodiscard]] bool WaitUntil(const Condition& condition) {
    const auto deadline = std::chrono::steady_clock::now() + Patience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

/// The new lines of the log, each as "[level] text".
inline std::vector<std::string> TakeLogLines() {
    constexpr std::string_view Name = "[TSK] ";
    std::vector<std::string> lines;
    std::istringstream log(TakeLog());
    for (std::string line; std::getline(log, line);) {
        const size_t name = line.find(Name);
        lines.push_back(name == std::string::npos ? line : line.substr(name + Name.size()));
    }
    return lines;
}
