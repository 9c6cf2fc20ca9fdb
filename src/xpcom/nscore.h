// Basic types and status codes of the component model. Status codes are 32-bit values of
// the COM kind: 0 is success, the top bit marks a failure.
#pragma once

#include <cstdint>

using nsresult = std::uint32_t;
using PRBool = std::int32_t;  // a 32-bit boolean, written 0 or 1 across interfaces
using PRInt32 = std::int32_t;
using PRUint32 = std::uint32_t;
using PRUint16 = std::uint16_t;
using PRUnichar = char16_t;

constexpr PRBool PR_TRUE = 1;
constexpr PRBool PR_FALSE = 0;

constexpr nsresult NS_OK = 0;
constexpr nsresult NS_ERROR_NOT_IMPLEMENTED = 0x80004001u;
constexpr nsresult NS_ERROR_NO_INTERFACE = 0x80004002u;
constexpr nsresult NS_ERROR_INVALID_POINTER = 0x80004003u;
constexpr nsresult NS_ERROR_NULL_POINTER = NS_ERROR_INVALID_POINTER;
constexpr nsresult NS_ERROR_ABORT = 0x80004004u;
constexpr nsresult NS_ERROR_FAILURE = 0x80004005u;
constexpr nsresult NS_ERROR_UNEXPECTED = 0x8000FFFFu;
constexpr nsresult NS_ERROR_OUT_OF_MEMORY = 0x8007000Eu;
constexpr nsresult NS_ERROR_ILLEGAL_VALUE = 0x80070057u;
constexpr nsresult NS_ERROR_INVALID_ARG = NS_ERROR_ILLEGAL_VALUE;
constexpr nsresult NS_ERROR_NO_AGGREGATION = 0x80040110u;
constexpr nsresult NS_ERROR_FACTORY_NOT_REGISTERED = 0x80040154u;
constexpr nsresult NS_ERROR_DOM_INDEX_SIZE_ERR = 0x80530001u;
constexpr nsresult NS_ERROR_DOM_NOT_FOUND_ERR = 0x80530008u;

// The three codes the page code speaks in, under the names it uses. The Windows headers
// define the same names with the same values; portable code gets them from here, and Win32
// code that includes both should compare against the NS_ERROR_* names above.
#ifndef E_POINTER
#define E_POINTER NS_ERROR_INVALID_POINTER
#endif
#ifndef E_FAIL
#define E_FAIL NS_ERROR_FAILURE
#endif
#ifndef E_UNEXPECTED
#define E_UNEXPECTED NS_ERROR_UNEXPECTED
#endif

constexpr bool NS_FAILED(nsresult rv) noexcept { return (rv & 0x80000000u) != 0; }
constexpr bool NS_SUCCEEDED(nsresult rv) noexcept { return (rv & 0x80000000u) == 0; }
