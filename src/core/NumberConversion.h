// Conversions of script and file numbers to integers that are defined for every input.
#pragma once

#include <cstdint>

// Truncation toward zero to a signed 32-bit integer. NaN and values outside the 32-bit range
// give -2147483648, the processor's "integer indefinite" value, where a C++ cast is undefined.
inline std::int32_t TruncateToInt32(double x) {
    if (x > -2147483649.0 && x < 2147483648.0) return static_cast<std::int32_t>(x);
    return INT32_MIN;
}
