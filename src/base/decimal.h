// The one decimal reader. Every number the program reads from an option, a
// template or the profile is read as the C library's strtol reads it: leading
// blanks (space, tab, line feed, vertical tab, form feed, carriage return), an
// optional sign, then decimal digits up to the first other byte; no digits
// give 0. The variants differ only in what a value out of range becomes: the
// options and the template widths saturate at the limit, while the profile's
// numbers keep the 32-bit wrap-around of the reader they always had.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Saturates at the limits of int64_t.
int64_t read_decimal64(std::string_view text);

// Saturates at the limits of int32_t.
int32_t read_decimal32(std::string_view text);

// Saturates at -limit and limit (limit >= 0).
int32_t read_decimal_held(std::string_view text, int32_t limit);

// Wraps around modulo 2^32, as an unchecked 32-bit accumulation does.
int32_t read_decimal_wrapped32(std::string_view text);

// A number at the start of a value that the user typed, for the option values
// that are read whole and checked: leading blanks, one optional sign, then the
// digits. The caller decides what may follow them and which sign is allowed.
struct typed_number {
    char sign = 0;           // '+', '-', or 0 when there is none
    uint64_t magnitude = 0;  // the digits' value, held at UINT64_MAX
    int overflow = 0;        // the digits give more than UINT64_MAX
    size_t digits = 0;       // how many digits, leading zeros included
    size_t end = 0;          // index of the first byte after the digits
};

// Reads blanks, sign and digits from the start of text into n; false when
// there is no digit.
bool scan_typed_number(std::string_view text, typed_number& n);

// The digits of an unsigned 128-bit number, without grouping.
std::string decimal_text(unsigned __int128 value);
