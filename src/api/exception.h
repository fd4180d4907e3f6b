#pragma once

#include <windows.h>

#include <exception>
#include <new>
#include <stdexcept>

namespace tessarine::internal {

/// A failure that the game is to see as `hr`.
class Exception : public std::exception {
public:
    // NOLINTNEXTLINE(bugprone-throw-keyword-missing): the member is not meant to be thrown.
    Exception(HRESULT hr, const char* message) : hr(hr), errorMessage(message) {}

    const char* what() const noexcept override { return errorMessage.what(); }

    HRESULT hr;

private:
    std::runtime_error errorMessage; // Unlike a string, it is copied without throwing.
};

/// Returns what `body` returns, or the HRESULT of what it throws.
template <class Body>
HRESULT CatchAsHResult(const Body& body) noexcept {
    try {
        return body();
    } catch (const Exception& error) {
        return error.hr;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const std::exception&) {
        return E_FAIL;
    }
}

} // namespace tessarine::internal
