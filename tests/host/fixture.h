// Shared set-up of the host tests: every stand-in reset, output captured,
// one game profile selected.
#ifndef ZAVI_TEST_FIXTURE_H
#define ZAVI_TEST_FIXTURE_H

#include <gtest/gtest.h>
#include "bridge.h"
#include "host.h"

inline void SelectProfile(char which)
{
    HostStartProfile(which);
    hostCapture = 1;
    functionMask = 0;
    control_started = 0;
}

// A fixture parameterised by profile letter.
class ProfileTest : public ::testing::TestWithParam<char> {
protected:
    void SetUp() override { SelectProfile(GetParam()); }
};

#endif
