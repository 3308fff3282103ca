// Shared set-up of the host tests: every stand-in reset, output captured,
// one game profile selected.
#ifndef ZAVI_TEST_FIXTURE_H
#define ZAVI_TEST_FIXTURE_H

#include <gtest/gtest.h>
#include <vector>
#include "bridge.h"
#include "standins.h"
#include "profiles.h"

inline void SelectProfile(char which)
{
    StartStandinProfile(which);
    standinCapture = 1;
    functionMask = 0;
    control_started = 0;
}

// Every profile's name, in the table's order: what a test of every
// profile goes through.
inline std::vector<char> AllProfiles()
{
    std::vector<char> names;
    for (unsigned i = 0; i < gameRowCount; i++)
        names.push_back(gameRows[i].name);
    return names;
}

#endif
