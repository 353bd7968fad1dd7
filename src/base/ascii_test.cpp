// ASCII case: folding and the comparisons built on it.
#include "base/ascii.h"

#include <gtest/gtest.h>

TEST(upper_case, folds_only_ascii_letters) {
    EXPECT_EQ(upper_case("az{`@AZ09\xe4~"), "AZ{`@AZ09\xe4~");
}

TEST(upper_case, comparisons_ignore_only_ascii_case) {
    EXPECT_EQ(equal_ignoring_case("Vek.Ini", "VEK.INI"), 1);
    EXPECT_EQ(equal_ignoring_case("\xe4", "\xc4"), 0);  // no case beyond ASCII
    EXPECT_EQ(equal_ignoring_case("AB", "ABC"), 0);
    EXPECT_EQ(equal_ignoring_case("", ""), 1);
}
