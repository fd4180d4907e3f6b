#include "runtime/runtime.h"
#include "support/async_call.h"
#include "support/client_dll.h"

TEST(Reload, TwoHundredLivesOfTheDllNeitherCrashNorHang) {
    standin::Runtime runtime(standin::EndpointFor(GetCurrentProcessId()));
    for (int cycle = 0; cycle < 200; ++cycle) {
        SCOPED_TRACE(cycle);
        ASSERT_EQ(GetModuleHandleW(ClientFileName), nullptr);
        const ClientDll client;
        // Destroyed before the DLL is unloaded, which lets its queue go idle.
        AsyncCall start(XAsyncQueueWorkers);
        AsyncCall purchase(XAsyncQueueWorkers);
        ASSERT_EQ(client.start("", &start), S_OK);
        ASSERT_EQ(start.wait(), S_OK);

        const PurchaseArgs request{"client", "gem", 1, 2};
        ASSERT_EQ(client.buy(&request, &purchase, nullptr, nullptr), S_OK);
        ASSERT_THAT(runtime.receive().value_or(""), HasSubstr("Hello"));
        ASSERT_THAT(runtime.receive().value_or(""), HasSubstr("gem"));
        // An exception thrown and caught inside the DLL leaves state behind on the worker.
        runtime.send(R"({"messageType":5})");
        runtime.send(standin::Notification{4, "gem", "order"}.text());
        ASSERT_EQ(purchase.wait(), S_OK);

        alignas(PurchaseResult) char buffer[64];
        PurchaseResult* result = nullptr;
        ASSERT_EQ(client.getResult(&purchase, sizeof buffer, buffer, &result, nullptr), S_OK);
        EXPECT_STREQ(result->globalOrderId, "order");
        client.release();
    }
}
