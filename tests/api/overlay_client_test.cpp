/*
 * Pins the settings that the client hands to its transport, with the endpoint and the hiccup
 * message both made for this process's ID.
 */
#include "api/overlay_client.h"

#include "runtime/runtime.h"
#include "support/testing.h"

using namespace tessarine::overlay;

TEST(ClientSettings, CarryTheHiccupTheHeartbeatsAndTheSizeLimit) {
    const uint32_t processId = GetCurrentProcessId();
    const std::string endpoint = standin::EndpointFor(processId);
    const IpcSettings settings = MakeClientIpcSettings();
    EXPECT_EQ(settings.endpoint, endpoint);
    // std::format turns each doubled brace into one; the lone pair takes the ID.
    EXPECT_EQ(
        settings.hiccupMessage,
        std::format(R"({{"message":"Hiccup from TSOClient.","messageType":3,"processId":{}}})",
                    processId));
    EXPECT_EQ(std::tie(settings.heartbeatInterval, settings.heartbeatTimeout, settings.heartbeatTtl,
                       settings.maxMessageSize),
              std::tuple(1000U, 3000U, 3000U, 1048576U));
}
