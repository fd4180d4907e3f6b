#include "ipc/transport/runtime_endpoint.h"

#include "runtime/runtime.h"

// Linux has no application-data folder: the client goes wherever the runtime stand-in listens.
std::string tessarine::overlay::MakeRuntimeEndpoint(uint32_t processId) {
    return standin::EndpointFor(processId);
}
