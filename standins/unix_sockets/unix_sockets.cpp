#include <winsock2.h>

#include "unix_sockets/unix_sockets.h"

#include <afunix.h>

#include <atomic>
#include <filesystem>
#include <fstream>

namespace standin {
namespace {

// The program cannot call these by name once its own imports are redirected.
decltype(&WSASocketA) g_realSocket;
decltype(&bind) g_realBind;
decltype(&connect) g_realConnect;

std::atomic<UnixSocketFault::Kind> g_fault = UnixSocketFault::None;
std::atomic<int> g_hits = 0;

/// The socket that this thread opened last, if it was asked for as a Unix one.
thread_local SOCKET t_newUnixSocket = INVALID_SOCKET;

bool Strikes(UnixSocketFault::Kind kind) {
    const bool strikes = g_fault == kind;
    g_hits += strikes ? 1 : 0;
    return strikes;
}

std::filesystem::path PathOf(const sockaddr* address) {
    return reinterpret_cast<const char8_t*>(
        reinterpret_cast<const sockaddr_un*>(address)->sun_path);
}

sockaddr_in Loopback(u_short port) {
    sockaddr_in address{.sin_family = AF_INET, .sin_port = htons(port)};
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

void SetNonBlocking(SOCKET socket, u_long on) {
    ioctlsocket(socket, static_cast<long>(FIONBIO), &on);
}

int FailWith(int error) {
    WSASetLastError(error);
    return SOCKET_ERROR;
}

SOCKET WSAAPI OpenSocket(int family, int type, int protocol, LPWSAPROTOCOL_INFOA info, GROUP group,
                         DWORD flags) {
    if (family != AF_UNIX) {
        t_newUnixSocket = INVALID_SOCKET;
        return g_realSocket(family, type, protocol, info, group, flags);
    }
    const SOCKET opened = g_realSocket(AF_INET, type, protocol, info, group, flags);
    // A Unix socket holds nothing back.
    const BOOL on = TRUE;
    setsockopt(opened, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    t_newUnixSocket = opened;
    return opened;
}

int WSAAPI Bind(SOCKET socket, const sockaddr* address, int length) {
    if (address->sa_family != AF_UNIX) {
        return g_realBind(socket, address, length);
    }
    if (Strikes(UnixSocketFault::BindFails)) {
        return FailWith(WSAENETDOWN);
    }
    sockaddr_in local = Loopback(0);
    int size = sizeof local;
    if (g_realBind(socket, reinterpret_cast<sockaddr*>(&local), size) != 0 ||
        getsockname(socket, reinterpret_cast<sockaddr*>(&local), &size) != 0) {
        return SOCKET_ERROR;
    }
    // The newline tells a reader that the number is whole.
    std::ofstream file(PathOf(address));
    return file << ntohs(local.sin_port) << '\n' << std::flush ? 0 : FailWith(WSAEADDRNOTAVAIL);
}

int WSAAPI Connect(SOCKET socket, const sockaddr* address, int length) {
    if (address->sa_family != AF_UNIX) {
        // A redirected listener gives its name as a TCP one, so only the socket tells.
        return socket == t_newUnixSocket && Strikes(UnixSocketFault::PairConnectFails)
                   ? FailWith(WSAEINVAL)
                   : g_realConnect(socket, address, length);
    }
    if (Strikes(UnixSocketFault::RefusedLate)) {
        constexpr u_short UnservedPort = 1;
        const sockaddr_in nobody = Loopback(UnservedPort);
        return g_realConnect(socket, reinterpret_cast<const sockaddr*>(&nobody), sizeof nobody);
    }
    u_short port = 0;
    if (std::ifstream file(PathOf(address)); !(file >> port) || file.get() != '\n') {
        return FailWith(WSAECONNREFUSED);
    }
    // A Unix socket is normally connected or refused at once.
    SetNonBlocking(socket, FALSE);
    const sockaddr_in remote = Loopback(port);
    const int result =
        g_realConnect(socket, reinterpret_cast<const sockaddr*>(&remote), sizeof remote);
    SetNonBlocking(socket, TRUE);
    return result == 0 ? 0 : FailWith(WSAECONNREFUSED);
}

bool HasUnixSockets() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    const SOCKET probe = socket(AF_UNIX, SOCK_STREAM, 0);
    if (probe != INVALID_SOCKET) {
        closesocket(probe);
    }
    WSACleanup();
    return probe != INVALID_SOCKET;
}

template <class Function>
void RedirectImport(HMODULE module, const char* name, Function*& real, Function* replacement) {
    auto* target = reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ws2_32.dll"), name));
    if (!real) {
        real = reinterpret_cast<Function*>(target);
    }
    auto* base = reinterpret_cast<char*>(module);
    const auto* headers = reinterpret_cast<IMAGE_NT_HEADERS*>(
        base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const auto& table = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IAT];
    auto* slots = reinterpret_cast<void**>(base + table.VirtualAddress);
    for (void** slot = slots; slot != slots + table.Size / sizeof(void*); ++slot) {
        if (*slot == target) {
            DWORD protection = 0;
            VirtualProtect(static_cast<void*>(slot), sizeof(void*), PAGE_READWRITE, &protection);
            *slot = reinterpret_cast<void*>(replacement);
            VirtualProtect(static_cast<void*>(slot), sizeof(void*), protection, &protection);
        }
    }
}

[[gnu::constructor]] void RedirectAtStart() {
    RedirectUnixSockets(GetModuleHandleW(nullptr));
    if (HMODULE client = GetModuleHandleW(L"tessarine.overlay.client.v1.dll")) {
        RedirectUnixSockets(client);
    }
}

} // namespace

void RedirectUnixSockets(HMODULE module) {
    static const bool needed = !HasUnixSockets();
    if (needed) {
        RedirectImport(module, "WSASocketA", g_realSocket, OpenSocket);
        RedirectImport(module, "bind", g_realBind, Bind);
        RedirectImport(module, "connect", g_realConnect, Connect);
    }
}

UnixSocketFault::UnixSocketFault(Kind kind) {
    g_hits = 0;
    g_fault = kind;
}

UnixSocketFault::~UnixSocketFault() {
    g_fault = None;
}

int UnixSocketFault::hits() const {
    return g_hits;
}

} // namespace standin
