#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <iostream>

namespace {

/// Gives each test an empty log, and shows what a failed one left unread.
class LogListener : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo& test) override {
        const std::string log = TakeLog();
        if (test.result()->Failed()) {
            std::cout << log;
        }
    }
};

} // namespace

// Inside libzmq, setting up a monitor and ending its context take three of its own locks in
// opposite orders. They cannot deadlock here: the transport does both under one mutex.
//
// libc++ counts weak references inside its own library, which is not instrumented, so the freeing
// of a control block can look unordered. A race with the object's destructor is still reported.
extern "C" const char* __tsan_default_suppressions() {
    return "deadlock:^zmq::socket_base_t::monitor(\n"
           "race:__on_zero_shared_weak\n";
}

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    CaptureLog();
    testing::UnitTest::GetInstance()->listeners().Append(new LogListener);
    return RUN_ALL_TESTS();
}
