#pragma once

#include <windows.h>

namespace standin {

/// Where the system has no AF_UNIX, as Wine has not, makes the module's Unix sockets loopback TCP
/// ones, whose port is kept in the file at the socket's path. Elsewhere it does nothing.
///
/// Linking the stand-in does this for the program, and for the client DLL if the program imports
/// it. Call it for a module that is loaded later.
void RedirectUnixSockets(HMODULE module);

} // namespace standin
