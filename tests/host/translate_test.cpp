// GetDeviceInput, poll by poll: each case picks a profile, changes a few
// settings, then feeds a sequence of driver readings and checks axes[0..5]
// and buttonstate after every poll. Every expected value is worked out by
// hand from the translation rules; the comments show the working.
#include "fixture.h"
#include "zaviregs.h"
#include <string>
#include <vector>

namespace {

struct SETTING {
    int16_t* field;
    int16_t value;
};

struct POLL {
    STANDINREADING in;  // headyaw, headpitch, headroll, puckpitch, puckroll, puckbuttons
    int32_t axes[6];
    uint32_t buttonstate;
    int reset;  // ResetDeviceInput before this poll
};

struct TRANSLATECASE {
    const char* name;
    char profile;
    std::vector<SETTING> settings;
    int32_t preset[6];  // control.axes before the first poll
    std::vector<POLL> polls;
};

const uint8_t DRIVER_ID = 0x65;

class TranslateTest : public ::testing::TestWithParam<TRANSLATECASE> {};

TEST_P(TranslateTest, AxesAndButtonsPerPoll)
{
    const TRANSLATECASE& c = GetParam();
    SelectProfile(c.profile);
    standinDriver.present = 1;
    standinDriver.id = DRIVER_ID;
    functionMask = DRIVER_ID << 8;
    ClearControl();
    for (const SETTING& s : c.settings)
        *s.field = s.value;
    for (int axis = 0; axis < 6; axis++)
        control.axes[axis] = c.preset[axis];
    for (const POLL& p : c.polls)
        standinDriver.readings.push_back(p.in);

    std::vector<uint16_t> expectedClasses;
    for (size_t i = 0; i < c.polls.size(); i++) {
        const POLL& p = c.polls[i];
        if (p.reset)
            ResetDeviceInput();
        GetDeviceInput();
        for (int axis = 0; axis < 6; axis++)
            EXPECT_EQ(control.axes[axis], p.axes[axis]) << "poll " << i << ", axis " << axis;
        EXPECT_EQ(control.buttonstate, p.buttonstate) << "poll " << i;
        if (config.headset == 1)
            expectedClasses.push_back(0x0301);
        if (config.puck == 1)
            expectedClasses.push_back(0x0401);
    }

    // Head first, then puck, each only when switched on; nothing else goes
    // out to the driver.
    std::vector<uint16_t> classes;
    for (const STANDINDRIVERCALL& call : standinDriver.calls) {
        EXPECT_EQ(call.in.ax, DRIVER_ID << 8 | 0x70);
        classes.push_back(call.in.bx);
    }
    EXPECT_EQ(classes, expectedClasses);
}

// Reading shorthands.
STANDINREADING Yaw(int16_t yaw)
{
    return {yaw, 0, 0, 0, 0, 0};
}
STANDINREADING Pitch(int16_t pitch)
{
    return {0, pitch, 0, 0, 0, 0};
}
STANDINREADING Roll(int16_t roll)
{
    return {0, 0, roll, 0, 0, 0};
}
STANDINREADING Buttons(int16_t b)
{
    return {0, 0, 0, 0, 0, b};
}

const std::vector<TRANSLATECASE> cases = {
    // Profile A rounds the yaw toward zero to a multiple of 64:
    // 100 -> 64, -100 -> -64, 63 -> 0; axis 0 = previous - current.
    {"YawRoundedInProfileA",
     'A',
     {},
     {},
     {
         {Yaw(100), {-64, 0, 0, 0, 0, 0}, 0x80},   // 0 - 64
         {Yaw(-100), {128, 0, 0, 0, 0, 0}, 0x80},  // 64 - -64
         {Yaw(63), {-64, 0, 0, 0, 0, 0}, 0x80},    // -64 - 0
     }},
    {"YawAsReadInProfileB",
     'B',
     {},
     {},
     {
         {Yaw(100), {-100, 0, 0, 0, 0, 0}, 0x80},
         {Yaw(-100), {200, 0, 0, 0, 0, 0}, 0x80},
         {Yaw(63), {-163, 0, 0, 0, 0, 0}, 0x80},
     }},
    // 10 then 50, and after a reset 10 then 70. In A: 10 -> 0, 50 -> 0,
    // 70 -> 64.
    {"SlowYawInProfileA",
     'A',
     {},
     {},
     {
         {Yaw(10), {0, 0, 0, 0, 0, 0}, 0x80},
         {Yaw(50), {0, 0, 0, 0, 0, 0}, 0x80},
         {Yaw(10), {0, 0, 0, 0, 0, 0}, 0x80, 1},
         {Yaw(70), {-64, 0, 0, 0, 0, 0}, 0x80},
     }},
    {"SlowYawInProfileB",
     'B',
     {},
     {},
     {
         {Yaw(10), {-10, 0, 0, 0, 0, 0}, 0x80},
         {Yaw(50), {-40, 0, 0, 0, 0, 0}, 0x80},
         {Yaw(10), {-10, 0, 0, 0, 0, 0}, 0x80, 1},  // against 0, not 50
         {Yaw(70), {-60, 0, 0, 0, 0, 0}, 0x80},
     }},
    // 32000 - -32000 = 64000, which wraps to 64000 - 65536 = -1536.
    {"YawChangeWraps",
     'B',
     {},
     {},
     {
         {Yaw(32000), {-32000, 0, 0, 0, 0, 0}, 0x80},
         {Yaw(-32000), {-1536, 0, 0, 0, 0, 0}, 0x80},
     }},
    // The dead band is applied to the wrapped difference: with a band of
    // 2000, -1536 is inside it; -29999 - 31000 = -60999 wraps to 4537.
    {"YawWrapsBeforeDeadBand",
     'B',
     {{&config.headyawthresh, 2000}},
     {},
     {
         {Yaw(32000), {-32000, 0, 0, 0, 0, 0}, 0x80},
         {Yaw(-32000), {0, 0, 0, 0, 0, 0}, 0x80},
         {Yaw(-30000), {0, 0, 0, 0, 0, 0}, 0x80},  // -2000: not below -2000
         {Yaw(-29999), {0, 0, 0, 0, 0, 0}, 0x80},
         {Yaw(31000), {4537, 0, 0, 0, 0, 0}, 0x80},
     }},
    // Dead band 10, shift 2. lastYaw follows every poll, inside the band
    // too. 21 - -8192 = 8213, x4 = 32852: past 16 bits, so 32767 now and
    // 85 on the next poll, whose own change (0) is inside the band.
    {"YawDeadBandAndShift",
     'B',
     {{&config.headyawthresh, 10}, {&config.headyawdiv, 2}},
     {},
     {
         {Yaw(10), {0, 0, 0, 0, 0, 0}, 0x80},    // -10: not below -10
         {Yaw(21), {-44, 0, 0, 0, 0, 0}, 0x80},  // -11 x4
         {Yaw(21), {0, 0, 0, 0, 0, 0}, 0x80},
         {Yaw(-8192), {32767, 0, 0, 0, 0, 0}, 0x80},
         {Yaw(-8192), {85, 0, 0, 0, 0, 0}, 0x80},
         {Yaw(-8192), {0, 0, 0, 0, 0, 0}, 0x80},
     }},
    // Shift 2, the head crossing the half turn: 32000 - -32000 wraps to
    // -1536 (a small turn on), x4 = -6144; it is not carried.
    {"YawShiftedAcrossTheHalfTurn",
     'B',
     {{&config.headyawdiv, 2}},
     {},
     {
         {Yaw(8000), {-32000, 0, 0, 0, 0, 0}, 0x80},
         {Yaw(16000), {-32000, 0, 0, 0, 0, 0}, 0x80},
         {Yaw(24000), {-32000, 0, 0, 0, 0, 0}, 0x80},
         {Yaw(32000), {-32000, 0, 0, 0, 0, 0}, 0x80},
         {Yaw(-32000), {-6144, 0, 0, 0, 0, 0}, 0x80},
         {Yaw(-32000), {0, 0, 0, 0, 0, 0}, 0x80},
     }},
    // Shift 4: 3000 x16 = 48000, past 16 bits: 32767 now, 15233 carried.
    // Then -4000 x16 = -64000, + 15233 = -48767: -32768 now, -15999
    // carried and handed over on the next poll. The sum is -1000 x16.
    {"PitchChangeCarriedPastSixteenBits",
     'A',
     {},
     {},
     {
         {Pitch(3000), {0, 32767, 0, 0, 0, 0}, 0x80},
         {Pitch(-1000), {0, -32768, 0, 0, 0, 0}, 0x80},
         {Pitch(-1000), {0, -15999, 0, 0, 0, 0}, 0x80},
         {Pitch(-1000), {0, 0, 0, 0, 0, 0}, 0x80},
     }},
    // 4700 x16 = 75200: 32767, 32767, 9666. Back to level at once: -75200
    // + 9666 = -65534, so -32768 with the head-level bit, and the rest is
    // dropped: the game centres the view on that bit.
    {"HeadLevelDropsTheCarry",
     'B',
     {},
     {},
     {
         {Pitch(4700), {0, 32767, 0, 0, 0, 0}, 0x80},
         {Pitch(4700), {0, 32767, 0, 0, 0, 0}, 0x80},
         {Pitch(0), {0, -32768, 0, 0, 0, 0}, 0x180},
         {Pitch(0), {0, 0, 0, 0, 0, 0}, 0x80},
     }},
    // Zeroing (a new run) forgets what was carried: 42433 of the 75200.
    {"ResetForgetsTheCarry",
     'A',
     {{&config.headyawdiv, 7}},
     {},
     {
         {{-1000, 4700, 0, 0, 0, 0}, {32767, 32767, 0, 0, 0, 0}, 0x80},  // 960 x128
         {Pitch(0), {0, 0, 0, 0, 0, 0}, 0x80, 1},
     }},
    // Unshifted: 6000 is used as 4700, -6000 as -4500 (-4500 - 4700), and
    // the clamped value is what the next poll compares against.
    {"PitchClamped",
     'B',
     {{&config.headpitchdiv, 0}},
     {},
     {
         {Pitch(6000), {0, 4700, 0, 0, 0, 0}, 0x80},
         {Pitch(-6000), {0, -9200, 0, 0, 0, 0}, 0x80},
         {Pitch(-4500), {0, 0, 0, 0, 0, 0}, 0x80},
     }},
    // Band 50, shift 4. The change is taken against the pitch of the last
    // change that passed the band; passing it and ending strictly inside
    // -50..50 sets 0x100 for that one poll. All three buttons on the level
    // poll: 0x08 ends the button tests but keeps the head-level bit.
    {"HeadLevelForOnePoll",
     'A',
     {},
     {},
     {
         {Pitch(0), {0, 0, 0, 0, 0, 0}, 0x80},
         {Pitch(40), {0, 0, 0, 0, 0, 0}, 0x80},               // 40: inside the band
         {Pitch(60), {0, 960, 0, 0, 0, 0}, 0x80},             // 60 - 0; 60 not level
         {{0, 5, 0, 0, 0, 7}, {0, -880, 0, 0, 0, 0}, 0x188},  // 5 - 60
         {Pitch(5), {0, 0, 0, 0, 0, 0}, 0x80},
         {Pitch(-50), {0, -880, 0, 0, 0, 0}, 0x80},  // -55; -50 not inside
         {Pitch(0), {0, 0, 0, 0, 0, 0}, 0x80},       // 50: not past the band
         {Pitch(1), {0, 816, 0, 0, 0, 0}, 0x180},    // 51 x16
         {Pitch(-50), {0, -816, 0, 0, 0, 0}, 0x80},  // -51; -50 not inside
         {Pitch(50), {0, 1600, 0, 0, 0, 0}, 0x80},   // 100; 50 not inside
     }},
    // Band 100, shift 6, rounding toward minus infinity.
    {"RollShiftedArithmetically",
     'A',
     {{&config.headrollthresh, 100}},
     {},
     {
         {Roll(-129), {0, 0, -3, 0, 0, 0}, 0x80},  // -2.02
         {Roll(129), {0, 0, 2, 0, 0, 0}, 0x80},    // 2.02
         {Roll(-100), {0, 0, 0, 0, 0, 0}, 0x80},
         {Roll(100), {0, 0, 0, 0, 0, 0}, 0x80},
         {Roll(-101), {0, 0, -2, 0, 0, 0}, 0x80},  // -1.58
     }},
    // Band 100, shift 4: 200 -> 12 (12.5), -200 -> -13 (-12.5), added to
    // the yaw change.
    {"PuckRollAddsToYaw",
     'B',
     {{&config.puckrollthresh, 100}},
     {},
     {
         {{0, 0, 0, 0, 200, 0}, {12, 0, 0, 0, 0, 0}, 0x80},
         {{0, 0, 0, 0, -200, 0}, {-13, 0, 0, 0, 0, 0}, 0x80},
         {{100, 0, 0, 0, 200, 0}, {-88, 0, 0, 0, 0, 0}, 0x80},  // -100 + 12
         {{100, 0, 0, 0, -100, 0}, {0, 0, 0, 0, 0, 0}, 0x80},
     }},
    // Headset off: no head call, axis 0 starts from 0 and gets only the
    // puck roll, axes 1 and 2 keep what they held. Axis 3 is +-2000
    // beyond the puck pitch band of 2000. -101 >> 4 = -7 (-6.3).
    {"HeadsetOff",
     'B',
     {{&config.headset, 0}, {&config.puckrollthresh, 100}},
     {7, 111, 222, 0, 0, 0},
     {
         {{500, 500, 5000, 2001, 200, 0}, {12, 111, 222, 2000, 0, 0}, 0x80},
         {{500, 500, 5000, -2001, -200, 0}, {-13, 111, 222, -2000, 0, 0}, 0x80},
         {{500, 500, 5000, 2000, 100, 0}, {0, 111, 222, 0, 0, 0}, 0x80},
         {{500, 500, 5000, -2000, -101, 0}, {-7, 111, 222, 0, 0, 0}, 0x80},
     }},
    // Puck off: no puck call, axis 3 keeps what it held, no puck buttons.
    // Roll 3000 >> 6 = 46 (46.9), -3000 >> 6 = -47.
    {"PuckOff",
     'B',
     {{&config.puck, 0}},
     {0, 0, 0, 333, 0, 0},
     {
         {{100, 60, 3000, 3000, 5000, 7}, {-100, 960, 46, 333, 0, 0}, 0x80},
         {{100, 0, -3000, 3000, 5000, 7}, {0, -960, -47, 333, 0, 0}, 0x180},
     }},
    {"HeadsetAndPuckOff",
     'A',
     {{&config.headset, 0}, {&config.puck, 0}},
     {7, 111, 222, 333, 0, 0},
     {
         {{500, 500, 5000, 3000, 5000, 7}, {0, 111, 222, 333, 0, 0}, 0x80},
         {{-500, -500, -5000, -3000, -5000, 7}, {0, 111, 222, 333, 0, 0}, 0x80},
     }},
    {"LegsOff",
     'B',
     {{&config.headmoves, 0}, {&config.puckmoves, 0}, {&config.puckrollthresh, 100}},
     {},
     {
         {{100, 0, 0, 0, 20000, 0}, {0, 0, 0, 0, 0, 0}, 0x80},
         {{-300, 0, 0, 0, -20000, 0}, {0, 0, 0, 0, 0, 0}, 0x80},
     }},
    // Default bindings (1+3 is 127, "nothing", which still claims its
    // buttons). Only the low three bits of the button byte count.
    {"DefaultButtons",
     'A',
     {},
     {},
     {
         {Buttons(7), {0, 0, 0, 0, 0, 0}, 0x88},
         {Buttons(5), {0, 0, 0, 0, 0, 0}, 0x90},
         {Buttons(3), {0, 0, 0, 0, 0, 0}, 0xA0},
         {Buttons(6), {0, 0, 0, 0, 0, 0}, 0xC0},
         {Buttons(1), {0, 0, 0, 0, 0, 0}, 0x81},
         {Buttons(2), {0, 0, 0, 0, 0, 0}, 0x82},
         {Buttons(4), {0, 0, 0, 0, 0, 0}, 0x84},
         {Buttons(0), {0, 0, 0, 0, 0, 0}, 0x80},
         {Buttons(0xF8), {0, 0, 0, 0, 0, 0}, 0x80},
         {Buttons(0x0F), {0, 0, 0, 0, 0, 0}, 0x88},
     }},
    // 1+3 switched off: buttons 1 and 3 report singly. A negative
    // double-press code switches nothing off.
    {"Button13Off",
     'B',
     {{&config.buttons[5], -1}, {&config.doublebuttons[7], -1}},
     {},
     {
         {Buttons(5), {0, 0, 0, 0, 0, 0}, 0x85},
         {Buttons(7), {0, 0, 0, 0, 0, 0}, 0x88},
         {Buttons(3), {0, 0, 0, 0, 0, 0}, 0xA0},
     }},
    // 1+2+3 switched off: all three pairs match, the last (2+3) claims 2
    // and 3, so button 1 reports too: 0x20 | 0x10 | 0x40 | 0x01.
    {"Button123Off",
     'A',
     {{&config.buttons[7], -1}},
     {},
     {
         {Buttons(7), {0, 0, 0, 0, 0, 0}, 0xF1},
         {Buttons(5), {0, 0, 0, 0, 0, 0}, 0x90},
     }},
    // With 2+3 off too, 1+3 is the last pair matched and leaves button 2
    // free: 0x20 | 0x10 | 0x02.
    {"LastPairOnly",
     'A',
     {{&config.buttons[7], -1}, {&config.buttons[6], -1}},
     {},
     {
         {Buttons(7), {0, 0, 0, 0, 0, 0}, 0xB2},
         {Buttons(6), {0, 0, 0, 0, 0, 0}, 0x86},
     }},
    // A negative single binding hides that button; 127 still reports it.
    {"SingleBindings",
     'B',
     {{&config.buttons[1], -1}, {&config.buttons[2], NO_FUNCTION}},
     {},
     {
         {Buttons(1), {0, 0, 0, 0, 0, 0}, 0x80},
         {Buttons(2), {0, 0, 0, 0, 0, 0}, 0x82},
         {Buttons(3), {0, 0, 0, 0, 0, 0}, 0xA0},
         {Buttons(7), {0, 0, 0, 0, 0, 0}, 0x88},
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, TranslateTest, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<TRANSLATECASE>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
