// Fixed-width number fields for console lines, in the Fortran edit-descriptor
// style the library's messages use: 1PEw.d for reals and Iw for integers.
#pragma once

#include <cstdint>
#include <string>

namespace korvane {

// x right-aligned in a field of `width` characters, one digit before the
// decimal point and `digits` after it, then the exponent: "E" with a sign
// and two digits, or, for a three-digit exponent, the sign and three digits
// without the letter ("1.0000+100"). Rounding is to nearest (C library), so
// a carry moves into the exponent (9.99996 gives 1.0000E+01). Infinities
// give "Infinity"/"-Infinity", NaN gives "NaN". A result wider than the
// field is replaced by `width` asterisks.
std::string format_e(double x, int width = 12, int digits = 4);

// v right-aligned in a field of `width` characters; `width` asterisks when
// it does not fit.
std::string format_i(std::int64_t v, int width);

}  // namespace korvane
