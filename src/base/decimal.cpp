/*
 * Turns decimal text into integers and an unsigned 128-bit value back into text, keeping no state
 * between calls. The 32-bit and held readers clamp the 64-bit result, which has already saturated
 * on the correct side. The wrapping reader gathers its own digits, because a saturated value would
 * have lost the low 32 bits.
 */
#include "base/decimal.h"

#include <limits>

namespace {

bool is_blank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Skips the blanks and the sign: the index of the first digit (or other byte).
size_t skip_blanks_and_sign(std::string_view text, bool& negative) {
    size_t i = 0;
    while (i < text.size() && is_blank(text[i])) ++i;
    negative = false;
    // Takes one sign at most: "+-5" stops at the minus, so the callers find no digit and give 0.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    return i;
}

}  // namespace

int64_t read_decimal64(std::string_view text) {
    bool negative = false;
    size_t i = skip_blanks_and_sign(text, negative);
    // The magnitude is gathered unsigned and held at the limit, so no length of
    // digits can overflow.
    const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    uint64_t magnitude = 0;
    for (; i < text.size() && is_digit(text[i]); ++i) {
        unsigned digit = static_cast<unsigned>(text[i] - '0');
        // Tests before multiplying, so nothing wraps. For limit 9223372036854775807 and magnitude
        // 922337203685477580, digit 7 still fits, while 8 lowers the quotient to
        // 922337203685477579 and saturates. Once at the limit, further digits keep it there.
        if (magnitude > (limit - digit) / 10) {
            magnitude = limit;
        } else {
            magnitude = magnitude * 10 + digit;
        }
    }
    if (!negative) return static_cast<int64_t>(magnitude);
    // A magnitude of 2^63 has no positive int64_t to negate, so it is returned directly.
    if (magnitude == limit) return std::numeric_limits<int64_t>::min();
    return -static_cast<int64_t>(magnitude);
}

int32_t read_decimal32(std::string_view text) {
    int64_t value = read_decimal64(text);
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

int32_t read_decimal_held(std::string_view text, int32_t limit) {
    int64_t value = read_decimal64(text);
    if (value > limit) return limit;
    if (value < -int64_t{limit}) return -limit;
    return static_cast<int32_t>(value);
}

int32_t read_decimal_wrapped32(std::string_view text) {
    bool negative = false;
    size_t i = skip_blanks_and_sign(text, negative);
    uint32_t n = 0;
    for (; i < text.size() && is_digit(text[i]); ++i) {
        n = n * 10u + static_cast<uint32_t>(text[i] - '0');
    }
    // Negating while unsigned stays defined for every n: "-1" becomes 4294967295, which converts
    // to -1.
    if (negative) n = 0u - n;
    return static_cast<int32_t>(n);
}

bool scan_typed_number(std::string_view text, typed_number& n) {
    n = typed_number{};
    size_t i = 0;
    while (i < text.size() && is_blank(text[i])) ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) n.sign = text[i++];
    for (; i < text.size() && is_digit(text[i]); ++i, ++n.digits) {
        unsigned digit = static_cast<unsigned>(text[i] - '0');
        // Digits past the overflow are still counted, so end lies behind the whole run.
        if (n.magnitude > (UINT64_MAX - digit) / 10) {
            n.overflow = 1;
            n.magnitude = UINT64_MAX;
        } else if (!n.overflow) {
            n.magnitude = n.magnitude * 10 + digit;
        }
    }
    n.end = i;
    return n.digits > 0;
}

std::string decimal_text(unsigned __int128 value) {
    // The largest value, 2^128 - 1, has 39 digits.
    char digits[40];
    size_t at = sizeof digits;
    // Runs once even for 0, giving "0".
    do {
        digits[--at] = static_cast<char>('0' + static_cast<int>(value % 10));
        value /= 10;
    } while (value != 0);
    return std::string(digits + at, sizeof digits - at);
}
