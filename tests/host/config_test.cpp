/*
 * Checks the built-in settings of the two profiles, A and B. One parameterized test selects a
 * profile, fills the global config with junk, calls DefaultConfig and compares the result with
 * that profile's expected row. Only the application name and the button codes differ between rows;
 * the other expected values are shared and stand in the test body. A separate test compares
 * constants of profileA and profileB directly, without touching config.
 */
#include "fixture.h"
#include <string.h>

namespace {

struct EXPECTEDDEFAULTS {
    char profile;
    const char* application;
    int16_t buttons[8];
};

class DefaultConfigTest : public ::testing::TestWithParam<EXPECTEDDEFAULTS> {};

TEST_P(DefaultConfigTest, EqualsTheProfileColumn)
{
    const EXPECTEDDEFAULTS& e = GetParam();
    // Must come before DefaultConfig, which takes no argument: the selected profile is all that
    // tells the two runs apart.
    SelectProfile(e.profile);
    memset(&config, 0x55, sizeof config);  // nothing may be left unset
    DefaultConfig();
    EXPECT_STREQ(config.application, e.application);
    EXPECT_STREQ(config.arguments, "");
    EXPECT_EQ(config.vector, -1);
    EXPECT_EQ(config.debug, 0);
    EXPECT_EQ(config.headset, 1);
    EXPECT_EQ(config.headrolldiv, 6);
    EXPECT_EQ(config.headpitchdiv, 4);
    EXPECT_EQ(config.headyawdiv, 0);
    EXPECT_EQ(config.headrollthresh, 2000);
    EXPECT_EQ(config.headpitchthresh, 50);
    EXPECT_EQ(config.headyawthresh, 0);
    EXPECT_EQ(config.headmoves, 1);
    EXPECT_EQ(config.puck, 1);
    EXPECT_EQ(config.puckrolldiv, 4);
    EXPECT_EQ(config.puckpitchdiv, 0);
    EXPECT_EQ(config.puckrollthresh, 1000);
    EXPECT_EQ(config.puckpitchthresh, 2000);
    EXPECT_EQ(config.puckmoves, 1);
    // Starts at 1, so the leading 0 of each buttons row is only a placeholder and is not compared.
    for (int i = 1; i < 8; i++) {
        EXPECT_EQ(config.buttons[i], e.buttons[i]) << "buttons[" << i << "]";
        EXPECT_EQ(config.doublebuttons[i], 127) << "doublebuttons[" << i << "]";
    }
}

INSTANTIATE_TEST_SUITE_P(Profiles, DefaultConfigTest,
                         ::testing::Values(EXPECTEDDEFAULTS{'A', "fenn.exe", {0, 13, 12, 8, 44, 127, 9, 4}},
                                           EXPECTEDDEFAULTS{'B', "hask.exe", {0, 5, 6, 9, 50, 127, 10, 36}}),
                         [](const ::testing::TestParamInfo<EXPECTEDDEFAULTS>& info) {
                             // Names the runs ProfileA and ProfileB; GoogleTest needs these
                             // suffixes to be unique and made of letters, digits or underscores.
                             return std::string("Profile") + info.param.profile;
                         });

TEST(ProfileConstants, DifferAsTheGamesNeed)
{
    EXPECT_STREQ(profileA.ininame, "zavifenn.ini");
    EXPECT_STREQ(profileB.ininame, "haskzavi.ini");
    EXPECT_EQ(profileA.alwaysoncode, 42);
    EXPECT_EQ(profileB.alwaysoncode, 46);
    EXPECT_EQ(profileA.headlevelcode, 17);
    EXPECT_EQ(profileB.headlevelcode, 41);
    EXPECT_EQ(profileA.quantiseyaw, 1);
    EXPECT_EQ(profileB.quantiseyaw, 0);
}

}  // namespace
