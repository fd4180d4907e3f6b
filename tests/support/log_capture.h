#pragma once

#include <string>

/// Sends the client's log to a file. Call it before the client first logs.
void CaptureLog();

/// What has been logged since the last call.
std::string TakeLog();
