#include "fixture.h"
#include <string>

namespace {

// The shift binds tighter than the OR, so this is F000:1060 as a segment and offset pair.
const uint32_t IN_USE = 0xF000u << 16 | 0x1060;  // a handler that is not a bare IRET
const uint8_t NOT_IRET = 0xFE;

// The seven letters of used stand for 0x60 to 0x66 in order. In "uuu0u0u" both 0x63 and 0x65 are
// free, and the lower one must win.
struct VECTORCASE {
    const char* name;
    int16_t configured;  // config.vector
    const char* used;    // for 0x60..0x66: 'u' in use, '0' 0000:0000, 'i' points at IRET
    uint16_t intnum;     // what the game is told
    // The low byte of intnum: a configured 0x161 is reported to the game unchanged, but the
    // handler goes into entry 0x61.
    uint8_t hooked;      // the table entry that gets the handler
    int warned;
};

class SetupVectorTest : public ::testing::TestWithParam<VECTORCASE> {};

TEST_P(SetupVectorTest, ChoosesAndInstalls)
{
    const VECTORCASE& c = GetParam();
    SelectProfile('A');
    for (int v = 0; v < 256; v++) {
        // Adding the index makes each entry different, so a value restored from the wrong entry
        // would show.
        standinVectors[v] = IN_USE + (uint32_t)v;
        standinVectorTargets[v] = NOT_IRET;
    }
    for (int i = 0; i < 7; i++) {
        if (c.used[i] == '0')
            standinVectors[0x60 + i] = 0;
        if (c.used[i] == 'i')
            standinVectorTargets[0x60 + i] = 0xCF;
    }
    // Taken after the case's own edits, so it may be zero: for FirstFree, shutdown has to put 0
    // back into entry 0x63.
    const uint32_t before = standinVectors[c.hooked];
    // Exactly one key waits, so its count afterwards tells whether the warning paused for it.
    standinKeys = {'x'};
    config.vector = c.configured;
    SetupVector();
    EXPECT_EQ(control_started, 1);
    EXPECT_EQ(control.intnum, c.intnum);
    EXPECT_EQ(standinVectors[c.hooked], ControlHandlerAddress());
    EXPECT_EQ(oldcontrolvector, before);
    const std::string warning = "Warning: no free interrupt vectors were found between 0x60 and 0x65.\n"
                                "You can specify a vector in the INI file with the vector = ?? command.\n"
                                "Press a key to continue.\n"
                                "Using default vector 0x66\n";
    EXPECT_EQ(standinStdout, c.warned ? warning : "");
    EXPECT_EQ(standinKeys.size(), c.warned ? 0u : 1u) << "one key is taken only with the warning";
    // Every other entry of the table is left alone.
    for (int v = 0; v < 256; v++)
        if (v != c.hooked)
            EXPECT_NE(standinVectors[v], ControlHandlerAddress()) << v;

    ShutdownVector();
    EXPECT_EQ(control_started, 0);
    EXPECT_EQ(standinVectors[c.hooked], before);
    ShutdownVector();  // a second time changes nothing
    EXPECT_EQ(standinVectors[c.hooked], before);
}

// OnlyTheLastFree and NoneFree both end at 0x66, and only the warning tells a free entry from the
// fallback. 97 is 0x61, taken although every entry is in use, since a configured vector is not
// checked.
INSTANTIATE_TEST_SUITE_P(Cases, SetupVectorTest,
                         ::testing::Values(VECTORCASE{"FirstFree", -1, "uuu0u0u", 0x63, 0x63, 0},
                                           VECTORCASE{"IretCountsAsFree", -1, "uiuuuuu", 0x61, 0x61, 0},
                                           VECTORCASE{"OnlyTheLastFree", -1, "uuuuuu0", 0x66, 0x66, 0},
                                           VECTORCASE{"NoneFree", -1, "uuuuuuu", 0x66, 0x66, 1},
                                           VECTORCASE{"ConfiguredTakenWithoutScan", 97, "uuuuuuu", 97, 0x61, 0},
                                           VECTORCASE{"ConfiguredInUse", 0x60, "0uuuuuu", 0x60, 0x60, 0},
                                           VECTORCASE{"AboveByteRange", 0x161, "0000000", 0x161, 0x61, 0}),
                         [](const ::testing::TestParamInfo<VECTORCASE>& info) { return std::string(info.param.name); });

TEST(SetupVector, ZeroEntryIsFreeWhateverItPointsAt)
{
    SelectProfile('B');
    for (int v = 0x60; v <= 0x66; v++) {
        standinVectors[v] = IN_USE;
        standinVectorTargets[v] = NOT_IRET;
    }
    standinVectors[0x64] = 0;
    standinVectorTargets[0x64] = 0x00;  // the byte at 0000:0000 is no IRET
    SetupVector();
    EXPECT_EQ(control.intnum, 0x64);
    ShutdownVector();
}

TEST(SetupVector, WithoutItsStackNothingIsInstalled)
{
    SelectProfile('A');
    // With the allocation failing, setup must give up before it changes the table, and the
    // shutdown that follows must not write a vector that was never saved.
    standinHeapFails = 1;
    uint32_t before[256];
    memcpy(before, standinVectors, sizeof before);
    SetupVector();
    EXPECT_EQ(control_started, 0);
    EXPECT_EQ(memcmp(before, standinVectors, sizeof before), 0);
    ShutdownVector();
    EXPECT_EQ(memcmp(before, standinVectors, sizeof before), 0);
}

TEST(ShutdownVector, WithoutSetupDoesNothing)
{
    SelectProfile('A');
    standinVectors[0x60] = IN_USE;
    control.intnum = 0x60;
    // A recognisable value: if shutdown restored without checking for a setup, it would land in
    // entry 0x60.
    oldcontrolvector = 0x12345678;
    ShutdownVector();
    EXPECT_EQ(standinVectors[0x60], IN_USE);
}

TEST(ControlInterrupt, OnlyCommandOneComputesInputOncePerRequest)
{
    SelectProfile('A');
    standinDriver.present = 1;
    standinDriver.id = 0x60;
    // Yaw rises by 640 each time, and both requests report -640, as a change since the reading
    // before would. The buttons 1, 2 and 4 therefore tell which reading was used: 0x81 is the
    // first, 0x82 the second.
    standinDriver.readings = {{640, 0, 0, 0, 0, 1}, {1280, 0, 0, 0, 0, 2}, {1920, 0, 0, 0, 0, 4}};
    functionMask = 0x6000;
    ClearControl();
    SetupControl();
    SetupVector();
    ASSERT_EQ(control_started, 1);
    uint8_t vector = (uint8_t)control.intnum;
    // Counted after the setup calls, so that driver calls made by those do not matter.
    size_t callsBefore = standinDriver.calls.size();

    control.command = 1;
    ASSERT_TRUE(RaiseStandinInterrupt(vector));
    EXPECT_EQ(standinDriver.calls.size(), callsBefore + 2) << "one head and one puck read";
    EXPECT_EQ(control.axes[0], -640);
    EXPECT_EQ(control.buttonstate, 0x81u);

    ExternalControlInfo before = control;
    for (uint16_t command : {0, 2}) {
        control.command = command;
        size_t calls = standinDriver.calls.size();
        ASSERT_TRUE(RaiseStandinInterrupt(vector));
        EXPECT_EQ(standinDriver.calls.size(), calls) << "command " << command;
        // The command is the one field the test itself changed; with it copied over, comparing the
        // whole structure shows that the handler wrote nothing.
        before.command = command;
        EXPECT_EQ(memcmp(&control, &before, sizeof control), 0) << "command " << command;
    }

    control.command = 1;
    ASSERT_TRUE(RaiseStandinInterrupt(vector));
    EXPECT_EQ(control.axes[0], -640) << "the second reading, not the third";
    EXPECT_EQ(control.buttonstate, 0x82u);
    ShutdownVector();
    EXPECT_FALSE(RaiseStandinInterrupt(vector));
}

}  // namespace
