// The formatting of record texts.
#pragma once

#include <cstdarg>
#include <cstddef>

namespace tracecore::detail {

// The text of a record as vsnprintf(out, size, format, args) writes it, and its return value.
// The conversions trace texts use most (d i u x X s c, the flags '-' and '0', a width, the
// length l) are formatted without the C library; any other text is the library's.
int format_text(char* out, std::size_t size, const char* format, va_list args) noexcept;

}  // namespace tracecore::detail
