/*
 * Formats numbers as fixed-width text: each formatter first builds the unpadded string, then
 * right_align pads it or fills the field with asterisks.
 */
#include "core/eformat.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace korvane {
namespace {

std::string right_align(const std::string &s, int width) {
    // Without this clamp a negative width would wrap to a huge size_t.
    if (width < 0) width = 0;
    const size_t w = static_cast<size_t>(width);
    if (s.size() > w) return std::string(w, '*');
    return std::string(w - s.size(), ' ') + s;
}

}  // namespace

std::string format_e(double x, int width, int digits) {
    if (std::isnan(x)) return right_align("NaN", width);
    if (std::isinf(x)) return right_align(x < 0 ? "-Infinity" : "Infinity", width);
    if (digits < 0) digits = 0;
    // At 40 digits the longest text, sign and three-digit exponent included, is 48 characters, so
    // buf cannot truncate it.
    if (digits > 40) digits = 40;
    // The C library rounds the decimal expansion exactly and adjusts the
    // exponent after a carry; only the exponent's form is rewritten.
    char buf[96];
    std::snprintf(buf, sizeof buf, "%.*e", digits, x);
    char *e = std::strchr(buf, 'e');
    if (!e) return std::string(static_cast<size_t>(width > 0 ? width : 0), '*');
    *e = '\0';
    const long ex = std::strtol(e + 1, nullptr, 10);
    const long mag = ex < 0 ? -ex : ex;
    const char sign = ex < 0 ? '-' : '+';
    char tail[16];
    // Both forms take four characters, so the field width needed is the same: exponent -7 gives
    // "E-07", 100 gives "+100".
    if (mag <= 99)
        std::snprintf(tail, sizeof tail, "E%c%02ld", sign, mag);
    else if (mag <= 999)
        std::snprintf(tail, sizeof tail, "%c%03ld", sign, mag);
    else
        return std::string(static_cast<size_t>(width > 0 ? width : 0), '*');
    return right_align(std::string(buf) + tail, width);
}

std::string format_i(std::int64_t v, int width) {
    return right_align(std::to_string(v), width);
}

}  // namespace korvane
