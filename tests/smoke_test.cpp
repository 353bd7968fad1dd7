// The program starts and ends with status 0.
#include <gtest/gtest.h>

#include "vek_env.h"

TEST(smoke, runs_and_exits_zero) {
    vek_env env;
    run_result r = env.run({});
    EXPECT_EQ(r.status, 0);
}
