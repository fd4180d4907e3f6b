// The few Win32 names that the portable sources need on Linux.
#pragma once

#include <stdint.h>
#include <unistd.h>

typedef int32_t HRESULT;
typedef uint32_t DWORD;

#define S_OK ((HRESULT)0)
#define E_PENDING ((HRESULT)0x8000000A)
#define E_ABORT ((HRESULT)0x80004004)
#define E_FAIL ((HRESULT)0x80004005)
#define E_UNEXPECTED ((HRESULT)0x8000FFFF)
#define E_OUTOFMEMORY ((HRESULT)0x8007000E)
#define E_INVALIDARG ((HRESULT)0x80070057)
#define ERROR_INSUFFICIENT_BUFFER 122

#define SUCCEEDED(hr) ((hr) >= 0)
#define FAILED(hr) ((hr) < 0)
// The cast makes the value negative, so that FAILED holds: 122, or 0x7A, becomes 0x8007007A. Give
// it only codes from 1 to 0xFFFF, as a larger one would spill into the upper half.
#define HRESULT_FROM_WIN32(error) ((HRESULT)(0x80070000 | (error)))

static inline DWORD GetCurrentProcessId(void) {
    return (DWORD)getpid();
}
