/*
 * Checks only that a googletest program builds, starts and runs.
 */
#include <gtest/gtest.h>

TEST(Build, TestsRun) { EXPECT_EQ(2 + 2, 4); }
