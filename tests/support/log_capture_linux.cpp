#include "support/log_capture.h"

#include "logging/logger.h"

#include <unistd.h>

#include <cstdio>
#include <utility>

namespace {

FILE* g_file = nullptr;
off_t g_taken = 0;

} // namespace

void CaptureLog() {
    // The sink keeps the stream that it finds when it is built.
    g_file = std::tmpfile();
    FILE* console = std::exchange(stdout, g_file);
    tessarine::GetLogger();
    stdout = console;
}

std::string TakeLog() {
    std::string text;
    char chunk[4096];
    for (ssize_t size = 0; (size = pread(fileno(g_file), chunk, sizeof chunk, g_taken)) > 0;) {
        text.append(chunk, static_cast<size_t>(size));
        g_taken += size;
    }
    return text;
}
