// The decimal reader and its variants.
#include "base/decimal.h"

#include <gtest/gtest.h>

#include <cstdint>

// The rows cover the blanks, the sign, the byte that ends the number and both limits. A second
// sign or a blank after the sign leaves no digit to read, hence 0.
TEST(read_decimal, reads_like_the_c_library) {
    struct row {
        const char* text;
        int64_t value;
    };
    const row rows[] = {
        {"12", 12},
        {" \t\n\v\f\r+12abc", 12},
        {"-3", -3},
        {"", 0},
        {"x1", 0},
        {"--1", 0},
        {"+-1", 0},
        {"- 1", 0},
        {"007", 7},
        {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"-99999999999999999999", INT64_MIN},
    };
    for (const row& r : rows) EXPECT_EQ(read_decimal64(r.text), r.value) << r.text;
    // One step past either limit is held there, while INT32_MIN itself passes unchanged.
    EXPECT_EQ(read_decimal32("2147483648"), INT32_MAX);
    EXPECT_EQ(read_decimal32("-2147483649"), INT32_MIN);
    EXPECT_EQ(read_decimal32("-2147483648"), INT32_MIN);
}

TEST(read_decimal, held_and_wrapped_variants) {
    // Template widths: held at the limit on either side.
    EXPECT_EQ(read_decimal_held(" -12x", 9999), -12);
    EXPECT_EQ(read_decimal_held("123456", 9999), 9999);
    // Held twice: read_decimal64 stops at INT64_MIN, then the limit makes it -9999.
    EXPECT_EQ(read_decimal_held("-99999999999999999999", 9999), -9999);
    EXPECT_EQ(read_decimal_held("", 9999), 0);
    // The profile's numbers: kept in 32 bits, larger ones wrap around.
    EXPECT_EQ(read_decimal_wrapped32("\t+42 threads"), 42);
    // 4294967298 is 2^32 + 2, so 2 remains; 2^31 below sets just the top bit, which reads as
    // INT32_MIN.
    EXPECT_EQ(read_decimal_wrapped32("4294967298"), 2);
    EXPECT_EQ(read_decimal_wrapped32("2147483648"), INT32_MIN);
    EXPECT_EQ(read_decimal_wrapped32("-1"), -1);
    EXPECT_EQ(read_decimal_wrapped32("- 1"), 0);
}
