/*
 * Checks the control block that ClearControl and SetupControl leave behind. The first test
 * compares the cleared block byte for byte; the second runs both functions for a table of settings
 * and compares the button and axis maps. Both go through the globals control, config, functionMask
 * and standinDriver, so each test starts with SelectProfile and sets its own values after it.
 */
#include "fixture.h"
#include <string.h>
#include <vector>

namespace {

std::vector<uint8_t> Bytes()
{
    // The raw bytes are compared, so a change in the block's size or field order fails too.
    const uint8_t* p = (const uint8_t*)&control;
    return std::vector<uint8_t>(p, p + sizeof control);
}

TEST(ClearControl, GivesTheNeutralBlock)
{
    SelectProfile('A');
    // 0x33 occurs nowhere in the expected block, so a byte that ClearControl leaves alone shows
    // up.
    memset(&control, 0x33, sizeof control);
    ClearControl();
    std::vector<uint8_t> expected;
    expected.push_back(0xAD);
    expected.push_back(0xDE);
    expected.insert(expected.end(), 2 + 24 + 4, 0);  // intnum, axes, buttonstate
    expected.insert(expected.end(), 64 + 6, 0x7F);   // buttonmap, analogaxesmap
    expected.insert(expected.end(), 2, 0);           // command
    expected.insert(expected.end(), 12, 0x7F);       // digitalaxesmap
    EXPECT_EQ(Bytes(), expected);
}

struct MAPCASE {
    const char* name;
    char profile;
    int headset, puck, dosboxChanged;
    int16_t button1;    // buttons[1] before set-up
    uint8_t single[9];  // buttonmap[0..8][0]
    uint8_t analog[6];
    uint8_t digital3[2];
};

class SetupControlTest : public ::testing::TestWithParam<MAPCASE> {};

TEST_P(SetupControlTest, MapsTheSettings)
{
    const MAPCASE& c = GetParam();
    SelectProfile(c.profile);
    standinDriver.present = 1;
    standinDriver.id = 0x60;
    standinDriver.dosboxChanged = c.dosboxChanged;
    // Has to follow SelectProfile, which sets the mask to 0.
    functionMask = 0x6000;
    config.headset = (int16_t)c.headset;
    config.puck = (int16_t)c.puck;
    config.buttons[1] = c.button1;
    config.doublebuttons[3] = 33;  // buttons 1+2 double press -> slot 5
    ClearControl();
    SetupControl();
    for (int slot = 0; slot < 9; slot++)
        EXPECT_EQ(control.buttonmap[slot][0], c.single[slot]) << "slot " << slot;
    for (int slot = 9; slot < 32; slot++)
        EXPECT_EQ(control.buttonmap[slot][0], 127) << "slot " << slot;
    EXPECT_EQ(control.buttonmap[5][1], c.puck ? 33 : 127);
    EXPECT_EQ(control.buttonmap[7][1], 127);
    EXPECT_EQ(control.buttonmap[8][1], 127);
    for (int axis = 0; axis < 6; axis++)
        EXPECT_EQ(control.analogaxesmap[axis], c.analog[axis]) << "axis " << axis;
    EXPECT_EQ(control.digitalaxesmap[3][0], c.digital3[0]);
    EXPECT_EQ(control.digitalaxesmap[3][1], c.digital3[1]);
    // 0x91 goes out only with the puck on, with BX = 0.
    int queries = 0;
    // Covers every recorded call, so any other request to the driver fails here. AX holds the id
    // 0x60 in its high byte and 0x91 in its low one.
    for (const STANDINDRIVERCALL& call : standinDriver.calls) {
        EXPECT_EQ(call.in.ax, 0x6091);
        EXPECT_EQ(call.in.bx, 0);
        queries++;
    }
    EXPECT_EQ(queries, c.puck ? 1 : 0);
}

const uint8_t X = 127;
// Without the puck, slots 0 to 6 and digital axis 3 are X, while slots 7 and 8 keep their values.
// Without the headset, analog axes 1 and 2 are X; axis 0 is X only with both off. A button setting
// is cut to its low byte: 300 is 0x12C, and 0x2C gives 44 in slot 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetupControlTest,
    ::testing::Values(
        MAPCASE{"ProfileADefaults", 'A', 1, 1, 0, 13, {13, 12, 44, 4, X, 8, 9, 42, 17}, {0, 5, 1, X, X, X}, {0, 1}},
        MAPCASE{"ProfileBDefaults", 'B', 1, 1, 0, 5, {5, 6, 50, 36, X, 9, 10, 46, 41}, {0, 5, 1, X, X, X}, {0, 1}},
        MAPCASE{"AxisSwappedByDriver", 'A', 1, 1, 1, 13, {13, 12, 44, 4, X, 8, 9, 42, 17}, {0, 5, 1, X, X, X}, {1, 0}},
        MAPCASE{"PuckOff", 'A', 1, 0, 0, 13, {X, X, X, X, X, X, X, 42, 17}, {0, 5, 1, X, X, X}, {X, X}},
        MAPCASE{"HeadsetOff", 'B', 0, 1, 0, 5, {5, 6, 50, 36, X, 9, 10, 46, 41}, {0, X, X, X, X, X}, {0, 1}},
        MAPCASE{"BothOff", 'B', 0, 0, 0, 5, {X, X, X, X, X, X, X, 46, 41}, {X, X, X, X, X, X}, {X, X}},
        MAPCASE{"MinusOneStoredAsFF", 'A', 1, 1, 0, -1, {0xFF, 12, 44, 4, X, 8, 9, 42, 17}, {0, 5, 1, X, X, X}, {0, 1}},
        MAPCASE{"LowByteOf300", 'B', 1, 1, 0, 300, {44, 6, 50, 36, X, 9, 10, 46, 41}, {0, 5, 1, X, X, X}, {0, 1}}),
    [](const ::testing::TestParamInfo<MAPCASE>& info) { return std::string(info.param.name); });

}  // namespace
