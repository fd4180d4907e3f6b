#pragma once

#include <windows.h>

namespace standin {

/// Where the system has no AF_UNIX, as Wine has not, makes the module's Unix sockets loopback TCP
/// ones, whose port is kept in the file at the socket's path. Elsewhere it does nothing.
///
/// Linking the stand-in does this for the program, and for the client DLL if the program imports
/// it. Call it for a module that is loaded later.
void RedirectUnixSockets(HMODULE module);

/// Makes the redirected sockets of every module fail for as long as the object lives. One at a
/// time.
class UnixSocketFault {
public:
    enum Kind {
        None,
        BindFails,
        PairConnectFails, ///< To a listener's own name, which is how libzmq makes a signal pair.
        RefusedLate, ///< A connect to a path answers WSAEWOULDBLOCK, and is refused afterwards.
    };

    explicit UnixSocketFault(Kind kind);
    UnixSocketFault(const UnixSocketFault&) = delete;
    UnixSocketFault& operator=(const UnixSocketFault&) = delete;
    ~UnixSocketFault();

    /// How many calls it has struck.
    int hits() const;
};

} // namespace standin
