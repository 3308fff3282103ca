// The XInput back end's test controllers (gamepad_test.h): a stand-in for
// XInputGetState, with up to four controllers as XInput numbers them;
// and what the back end makes of XInput's own readings.
#include <gtest/gtest.h>
#include "gamepad_pad.h"
#include "gamepad_test.h"
#include "gamepad_xinput.h"
#include "pose.h"

struct TESTPAD {
    DWORD user;
};

namespace {

struct SLOT {
    bool attached = false;
    XINPUT_STATE state = {};
};
SLOT slots[XUSER_MAX_COUNT];

DWORD WINAPI StandInGetState(DWORD user, XINPUT_STATE* state)
{
    if (user >= XUSER_MAX_COUNT)
        return ERROR_BAD_ARGUMENTS;
    if (!slots[user].attached)
        return ERROR_DEVICE_NOT_CONNECTED;
    *state = slots[user].state;
    return ERROR_SUCCESS;
}

}  // namespace

void PrepareTestPads()
{
    for (SLOT& slot : slots)
        slot = SLOT();
    UseXInputGetState(StandInGetState);
}

TESTPAD* PlugInTestPad(std::string* problem)
{
    for (DWORD user = 0; user < XUSER_MAX_COUNT; user++) {
        if (!slots[user].attached) {
            slots[user] = SLOT();
            slots[user].attached = true;
            return new TESTPAD{user};
        }
    }
    *problem = "four controllers attached already";
    return nullptr;
}

void MoveTestPad(TESTPAD* pad, int16_t stickX, int16_t stickY, const std::vector<int>& held)
{
    // XInput's stick is up positive.
    XINPUT_GAMEPAD& gamepad = slots[pad->user].state.Gamepad;
    gamepad.sThumbLX = stickX;
    gamepad.sThumbLY = (SHORT)(stickY == -32768 ? 32767 : -stickY);
    // The buttons the shared tests press, as XInput reports them.
    static const struct {
        int button;
        WORD bit;
    } bits[] = {{PAD_A, XINPUT_GAMEPAD_A},         {PAD_B, XINPUT_GAMEPAD_B},
                {PAD_X, XINPUT_GAMEPAD_X},         {PAD_Y, XINPUT_GAMEPAD_Y},
                {PAD_START, XINPUT_GAMEPAD_START}, {PAD_LEFTSHOULDER, XINPUT_GAMEPAD_LEFT_SHOULDER}};
    gamepad.wButtons = 0;
    for (int button : held) {
        bool known = false;
        for (const auto& b : bits)
            if (b.button == button) {
                gamepad.wButtons |= b.bit;
                known = true;
            }
        if (!known)
            ADD_FAILURE() << "no XInput bit for test button " << button;
    }
    slots[pad->user].state.dwPacketNumber++;
}

void UnplugTestPad(TESTPAD* pad)
{
    slots[pad->user].attached = false;
    delete pad;
}

std::string TestPadName(int order)
{
    return "XInput controller " + std::to_string(order + 1);
}

namespace {

TEST(XInput, ReadingsAsThePuckTakesThem)
{
    // XInput's stick is up positive, the puck's pitch down positive; its
    // buttons are bits of wButtons (0x0400 is the guide button, which
    // only the undocumented call reports, and is the system's).
    const uint32_t all = 1u << PAD_A | 1u << PAD_B | 1u << PAD_X | 1u << PAD_Y | 1u << PAD_BACK | 1u << PAD_START |
                         1u << PAD_LEFTSTICK | 1u << PAD_RIGHTSTICK | 1u << PAD_LEFTSHOULDER | 1u << PAD_RIGHTSHOULDER |
                         1u << PAD_DPUP | 1u << PAD_DPDOWN | 1u << PAD_DPLEFT | 1u << PAD_DPRIGHT;
    struct CASE {
        SHORT thumbX, thumbY;
        WORD buttons;
        int16_t stickX, stickY;
        uint32_t held;
    } cases[] = {
        {0, 0, 0, 0, 0, 0},
        {32767, 32767, XINPUT_GAMEPAD_A | XINPUT_GAMEPAD_X, 32767, -32767, 1u << PAD_A | 1u << PAD_X},
        {-32768, -32768, XINPUT_GAMEPAD_RIGHT_SHOULDER, -32768, 32767, 1u << PAD_RIGHTSHOULDER},
        {100, -100, 0xF3FF, 100, 100, all},
        {0, 1, 0x0400 | XINPUT_GAMEPAD_DPAD_LEFT, 0, -1, 1u << PAD_DPLEFT},
    };
    PrepareTestPads();
    std::string problem;
    PADS* pads = OpenPads(&problem);
    ASSERT_NE(pads, nullptr) << problem;
    // The one attached to the third number only.
    slots[2].attached = true;
    for (const CASE& c : cases) {
        slots[2].state.Gamepad = {c.buttons, 0, 0, c.thumbX, c.thumbY, 0, 0};
        PADSTATE state = ReadPads(pads);
        SCOPED_TRACE(::testing::Message() << c.thumbX << " " << c.thumbY << " " << c.buttons);
        EXPECT_TRUE(state.attached);
        EXPECT_EQ(state.name, "XInput controller 3");
        EXPECT_EQ(state.stickX, c.stickX);
        EXPECT_EQ(state.stickY, c.stickY);
        EXPECT_EQ(state.held, c.held);
    }
    slots[2].attached = false;
    EXPECT_FALSE(ReadPads(pads).attached);
    ClosePads(pads);
}

TEST(XInput, ButtonNamesItHas)
{
    struct CASE {
        const char* name;
        int button;
    } cases[] = {
        {"a", PAD_A},
        {"B", PAD_B},
        {"x", PAD_X},
        {"y", PAD_Y},
        {"back", PAD_BACK},
        {"start", PAD_START},
        {"leftstick", PAD_LEFTSTICK},
        {"rightstick", PAD_RIGHTSTICK},
        {"leftshoulder", PAD_LEFTSHOULDER},
        {"RightShoulder", PAD_RIGHTSHOULDER},
        {"dpup", PAD_DPUP},
        {"dpdown", PAD_DPDOWN},
        {"dpleft", PAD_DPLEFT},
        {"dpright", PAD_DPRIGHT},
        // SDL's names of buttons XInput does not report.
        {"guide", -1},
        {"misc1", -1},
        {"paddle1", -1},
        {"paddle4", -1},
        {"touchpad", -1},
        {"trigger", -1},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(ControllerButton(c.name), c.button) << c.name;
}

TEST(XInput, TheSystemsIsLoaded)
{
    // Wine's XInput reports no controller; a Windows PC may have one.
    UseXInputGetState(nullptr);
    std::string problem;
    PADS* pads = OpenPads(&problem);
    ASSERT_NE(pads, nullptr) << problem;
    PADSTATE state = ReadPads(pads);
    EXPECT_TRUE(!state.attached || state.name.compare(0, 18, "XInput controller ") == 0) << state.name;
    ClosePads(pads);
}

}  // namespace
