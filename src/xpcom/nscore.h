// Basic types and status codes of the component model. Status codes are 32-bit values of
// the COM kind: 0 is success, the top bit marks a failure.
#pragma once

#include <cstdint>

// The calling convention of every interface method. A 32-bit Windows host compiled with
// Microsoft's compiler calls interface methods as stdcall functions: the object and the
// arguments on the stack, removed by the callee. GCC would otherwise compile member functions
// there as thiscall (the object in ECX), which such a host cannot call. Elsewhere there is one
// convention and the macro is empty.
#if defined(_WIN32) && !defined(_WIN64)
#define NS_STDCALL __stdcall
#else
#define NS_STDCALL
#endif

// An interface method, in the interface and in every class that implements it:
//   NS_IMETHOD GetValue(nsAString& value) = 0;        (in the interface)
//   NS_IMETHOD GetValue(nsAString& value) override;   (in an implementation)
//   NS_IMETHOD_(std::uint32_t) AddRef() override;     (a result other than nsresult)
// A definition outside the class body takes the convention from its declaration. On 32-bit
// Windows an override whose convention differs from its interface's is a compile error.
#define NS_IMETHOD_(type) virtual type NS_STDCALL
#define NS_IMETHOD NS_IMETHOD_(nsresult)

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
