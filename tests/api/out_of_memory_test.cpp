// Windows only: the sanitizers need `operator new` for themselves.
#include "api/exception.h"
#include "ipc/transport/zmq_ipc.h"
#include "logging/logger.h"
#include "support/purchase_rig.h"

#include <cstdlib>

namespace {

/// The allocation of this thread that fails, counted from 1. At 0 none does.
thread_local int t_failingAllocation = 0;

} // namespace

// Counts down to the failing allocation: from 2, the first call leaves 1 and succeeds, the second
// leaves 0 and throws. The counter then stays at 0, so later ones succeed.
void* operator new(size_t size) {
    const bool fails = t_failingAllocation > 0 && --t_failingAllocation == 0;
    void* memory = fails ? nullptr : std::malloc(size);
    return memory ? memory : throw std::bad_alloc();
}

void operator delete(void* memory) noexcept {
    std::free(memory);
}

void operator delete(void* memory, size_t /*size*/) noexcept {
    std::free(memory);
}

TEST(OutOfMemory, BuildingTheClientLeavesTheSlotEmpty) {
    t_failingAllocation = 1;
    EXPECT_EQ(TsOverlayClientInitializeAsyncEx("", nullptr), E_OUTOFMEMORY);
    AsyncCall call;
    const PurchaseArgs request{"", ""};
    // E_FAIL rather than a begun purchase shows that no client was left behind.
    EXPECT_EQ(TsOverlayPurchaseAsyncEx(&request, &call, nullptr, nullptr), E_FAIL);
}

TEST(OutOfMemory, OpeningFailsAndCanBeTriedAgain) {
    const auto ipc = tessarine::overlay::MakeClientIpc({.endpoint = "ipc://nowhere"});
    t_failingAllocation = 1;
    EXPECT_FALSE(ipc->openConnection());
    EXPECT_TRUE(ipc->openConnection());
}

TEST(OutOfMemory, PurchaseIsOpenExactlyWhenItsRequestLeft) {
    int allocation = 0;
    // Fails the first allocation, then the second, and so on, until a round gets through. If the
    // purchase makes five, rounds 1 to 5 bring the counter to 0 and round 6 leaves it at 1.
    for (bool failed = true; failed;) {
        SCOPED_TRACE(++allocation);
        PurchaseRig rig;
        AsyncCall call;
        t_failingAllocation = allocation;
        const HRESULT hr = tessarine::internal::CatchAsHResult(
            [&] { return rig.buy(call, "a product with a long name"); });
        // Also disarms the counter, so that the checks below can allocate.
        failed = std::exchange(t_failingAllocation, 0) == 0;

        if (hr == S_OK) {
            // If an allocation failed after the purchase had begun, the failure shows at its step.
            EXPECT_EQ(call.step(), failed ? E_FAIL : E_PENDING);
        } else {
            EXPECT_EQ(hr, E_OUTOFMEMORY);
            EXPECT_FALSE(call.internal.begun);
        }
        EXPECT_EQ(rig.ipc->sent.size(), failed ? 0U : 1U);
    }
    EXPECT_GT(allocation, 1) << "no allocation was made to fail";
}

// A lock that a lost line leaves behind hangs the next line, until CTest's time limit.
TEST(OutOfMemory, LogLineIsLostAndTheNextIsWritten) {
    for (const char* text : {"the line that builds the logger", "a later line"}) {
        int allocation = 0;
        for (bool failed = true; failed;) {
            t_failingAllocation = ++allocation;
            tessarine::WriteLog(tessarine::LogLevel::Info, text);
            failed = std::exchange(t_failingAllocation, 0) == 0;
        }
        EXPECT_GT(allocation, 1) << "no allocation was made to fail";
        // One line only: the rounds that failed wrote nothing.
        EXPECT_THAT(TakeLogLines(), ElementsAre(std::string("[info] ") + text));
    }
}
