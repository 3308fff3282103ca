// A test program that must be seen to fail. ctest runs it under Wine
// exactly as it runs the Windows suites; should Wine lose a program's exit
// status, every Windows test would pass, this one's failure too.
#include <gtest/gtest.h>

TEST(EmulatorCheck, Passes)
{
    EXPECT_EQ(2 + 2, 4);
}

TEST(EmulatorCheck, MustFail)
{
    EXPECT_EQ(2 + 2, 5) << "this failure must reach ctest";
}
