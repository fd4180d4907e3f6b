#pragma once

#include "runtime/runtime.h"
#include "support/async_call.h"

#include <tessarine_overlay_client.h>

#include <format>
#include <optional>

/// A game that knows only the exports, and a runtime on a real socket. On Windows the exports are
/// the built DLL's.
struct Game : testing::Test {
    ~Game() override {
        // Covers each start that a test may make; one that starts more often must raise the
        // constant.
        for (int i = 0; i < MostStartsOfATest; ++i) {
            TsOverlayClientFinalize();
        }
    }

    static HRESULT start(XAsyncBlock* block) { return TsOverlayClientInitializeAsyncEx("", block); }

    static HRESULT buy(XAsyncBlock* block, const char* product = "gem") {
        const PurchaseArgs request{"sample-client", product, 2, 905};
        return TsOverlayPurchaseAsyncEx(&request, block, nullptr, nullptr);
    }

    static bool hasClient() {
        // This block has no queue, so a client can begin no purchase on it and fails otherwise
        // than with E_FAIL.
        XAsyncBlock refused{};
        return buy(&refused) != E_FAIL;
    }

    void connect() {
        if (!runtime) {
            runtime.emplace(endpoint);
        }
        // Workers step the call while this thread waits.
        AsyncCall call(XAsyncQueueWorkers);
        ASSERT_EQ(start(&call), S_OK);
        ASSERT_EQ(call.wait(), S_OK);
        ASSERT_EQ(runtime->receive(), hello);
        TakeLog();
    }

    std::optional<std::string> nextRequestedProduct() {
        return standin::RequestedProduct(runtime->receive().value_or(""));
    }

    static constexpr int MostStartsOfATest = 4;

    const std::string endpoint = standin::EndpointFor(GetCurrentProcessId());
    const std::string hello =
        std::format(R"({{"message":"Hello from TSOClient.","messageType":1,"processId":{}}})",
                    GetCurrentProcessId());
    std::optional<standin::Runtime> runtime;
};
