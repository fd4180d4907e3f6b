// From a frame's bytes to a subscriber.
#include "ipc/messages/dispatcher.h"
#include "support/fake_ipc.h"

#include <cstdlib>

using namespace tessarine::overlay;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The texts are still formatted.
    tessarine::GetLogger().logger->set_level(spdlog::level::off);

    const auto ipc = std::make_shared<FakeIpc>();
    ClientDispatcher dispatcher(ipc);
    int deliveries = 0;
    const auto subscription = dispatcher.subscribe<message::PurchaseResultNotification>(
        [&](const message::PurchaseResultNotification&) { ++deliveries; });

    ipc->handler({reinterpret_cast<const char*>(data), size});

    // Whatever that frame was, the next good one is served.
    deliveries = 0;
    ipc->handler(
        R"({"messageType":5,"version":1,"errorCode":0,"transactionState":4,"workflowId":1,)"
        R"("productId":"","globalOrderId":"","externalTransactionId":"",)"
        R"("webApplicationErrorCode":""})");
    if (deliveries != 1) {
        std::abort();
    }
    return 0;
}
