// Usage: overlay_runtime GAME
//
// Starts the game, which is how it learns the game's process id, and completes every purchase that
// it asks for. Exits as the game does.
#include "runtime/runtime.h"

#include <windows.h>

#include <cstdio>
#include <exception>
#include <format>

using namespace std::chrono_literals;

namespace {

void Serve(const PROCESS_INFORMATION& game) {
    standin::Runtime runtime(standin::EndpointFor(game.dwProcessId));
    std::printf("[runtime] serving process %lu\n", game.dwProcessId);
    ResumeThread(game.hThread);

    uint32_t workflowId = 0;
    while (WaitForSingleObject(game.hProcess, 0) == WAIT_TIMEOUT) {
        const auto text = runtime.receive(20ms);
        if (!text) {
            continue;
        }
        std::printf("[runtime] received %s\n", text->c_str());
        if (const auto product = standin::RequestedProduct(*text)) {
            standin::Notification answer{
                .state = 3, .productId = *product, .workflowId = ++workflowId};
            runtime.send(answer.text());
            answer.state = 4;
            answer.orderId = std::format("order-{}-{}", game.dwProcessId, workflowId);
            runtime.send(answer.text());
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    STARTUPINFOA startup{.cb = sizeof startup};
    PROCESS_INFORMATION game{};
    if (argc != 2 || !CreateProcessA(argv[1], nullptr, nullptr, nullptr, TRUE, CREATE_SUSPENDED,
                                     nullptr, nullptr, &startup, &game)) {
        std::fputs("[runtime] cannot start the game; usage: overlay_runtime GAME\n", stderr);
        return 2;
    }
    try {
        Serve(game);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "[runtime] %s\n", error.what());
        TerminateProcess(game.hProcess, 2);
        return 2;
    }
    DWORD status = 2;
    GetExitCodeProcess(game.hProcess, &status);
    if (status != 0) {
        std::fprintf(stderr, "[runtime] the game exited with 0x%08lx\n", status);
    }
    return status == 0 ? 0 : 1;
}
