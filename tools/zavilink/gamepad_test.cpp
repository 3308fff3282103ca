// zavilink --puck gamepad: the stick's conversion, the options, and the
// link's frames driven by SDL's virtual joystick, without a window or a
// real controller.
#include <gtest/gtest.h>
#include <SDL.h>
#include <functional>
#include <thread>
#include "gamepad.h"
#include "link_peer.h"
#include "virtualpad.h"

namespace {

TEST(StickToUnits, FullDeflectionIsTheScale)
{
    struct CASE {
        int16_t axis;
        int scale;
        int16_t units;
    } cases[] = {
        {0, 16384, 0},         {32767, 16384, 16384},  {-32768, 16384, -16384},  // -32768 is past full
        {-32767, 16384, -16384}, {16384, 16384, 8192}, {1, 16384, 1},  // 0.5 rounds away from 0
        {32767, 1, 1},         {-32768, 32767, -32767}, {10000, 1000, 305},       // 305.19
    };
    for (const CASE& c : cases)
        EXPECT_EQ(StickToUnits(c.axis, c.scale), c.units) << c.axis << " " << c.scale;
}

TEST(PuckOptions, ParsedAndChecked)
{
    struct CASE {
        std::vector<const char*> args;
        const char* problem;  // nullptr: accepted
        int scale;
        int buttons[3];
    } cases[] = {
        {{"--puck", "gamepad"}, nullptr, 16384, {SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_B, SDL_CONTROLLER_BUTTON_X}},
        {{"--puck=gamepad", "--puck-scale", "2000", "--puck-buttons", "y,leftshoulder,Start"},
         nullptr, 2000, {SDL_CONTROLLER_BUTTON_Y, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_START}},
        {{"--puck", "mouse"}, "--puck takes gamepad: mouse", 0, {}},
        {{"--puck", "gamepad", "--puck-scale", "0"}, "--puck-scale must be a whole number from 1 to 32767: 0", 0, {}},
        {{"--puck", "gamepad", "--puck-scale", "40000"},
         "--puck-scale must be a whole number from 1 to 32767: 40000", 0, {}},
        {{"--puck", "gamepad", "--puck-buttons", "a,b"},
         "--puck-buttons must be three different controller buttons (a, b, x, y, back, start, leftshoulder, ...): a,b",
         0, {}},
        {{"--puck", "gamepad", "--puck-buttons", "a,b,b"},
         "--puck-buttons must be three different controller buttons (a, b, x, y, back, start, leftshoulder, ...): a,b,b",
         0, {}},
        {{"--puck-scale", "100"}, "--puck-scale goes with --puck gamepad", 0, {}},
        {{"--puck-buttons", "a,b,x"}, "--puck-buttons goes with --puck gamepad", 0, {}},
        {{"--puck"}, "--puck needs a value", 0, {}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.args[0]);
        LINKOPTIONS options;
        if (!ParsesAs(c.args, c.problem, &options))
            continue;
        EXPECT_TRUE(options.puck.gamepad);
        EXPECT_EQ(options.puck.scale, c.scale);
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(options.puck.buttons[i], c.buttons[i]);
    }
}

// Runs f on the link's own thread, where SDL is polled, and waits for it.
void OnLinkThread(LINK* link, const std::function<void()>& f)
{
    ReadOnLinkThread(link, [&f] {
        f();
        return 0ul;
    });
}

// Reads frames until one satisfies want; false when none does in time.
bool ReadFrameWhere(PEER* peer, LINKFRAME* frame, const std::function<bool(const LINKFRAME&)>& want)
{
    while (ReadFrame(peer, frame))
        if (want(*frame))
            return true;
    return false;
}

struct PADCASE {
    int scale;
    int buttons[3];              // the puck's buttons 1..3 on the controller
    int16_t stickX, stickY;      // left stick
    std::vector<int> pressed;    // controller buttons held
    int16_t pitch, roll;         // expected puck fields
    uint8_t puckButtons;
};

class GamepadTest : public ::testing::TestWithParam<PADCASE> {};

TEST_P(GamepadTest, StickAndButtonsDriveThePuckAndUnpluggingReleasesIt)
{
    const PADCASE& c = GetParam();
    PEER peer;
    ResetFrameDecoder(&peer.decoder);
    LINKOPTIONS options = LocalOptions(&peer);
    options.puck.gamepad = true;
    options.puck.scale = c.scale;
    for (int i = 0; i < 3; i++)
        options.puck.buttons[i] = c.buttons[i];
    LINK link;
    std::string problem;
    ASSERT_TRUE(OpenLink(&link, options, nullptr, &problem)) << problem;
    ASSERT_TRUE(OpenGamepad(&link, &problem)) << problem;
    std::thread runner(RunLink, &link);
    ASSERT_TRUE(Accept(&peer));

    int device = -1;
    SDL_Joystick* joystick = nullptr;
    OnLinkThread(&link, [&] {
        device = AttachVirtualPad(&joystick);
        if (!joystick)
            return;
        SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, c.stickX);
        SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTY, c.stickY);
        for (int button : c.pressed)
            SDL_JoystickSetVirtualButton(joystick, button, 1);
    });
    ASSERT_NE(joystick, nullptr) << SDL_GetError();

    // Frames flag the puck present and carry the stick and the buttons.
    LINKFRAME frame;
    EXPECT_TRUE(ReadFrameWhere(&peer, &frame, [&](const LINKFRAME& f) {
        return f.puckPitch == c.pitch && f.puckRoll == c.roll && f.buttons == c.puckButtons;
    })) << frame.puckPitch << " " << frame.puckRoll << " " << (int)frame.buttons;
    EXPECT_EQ(frame.flags, FRAME_PUCK_PRESENT);  // no pose has come: the head is not live
    // A pose goes out with the puck as it is.
    SendDatagram(&peer, &link, Datagram({0, 0, 0, 90, 0, 0}));
    EXPECT_TRUE(ReadFrameWhere(&peer, &frame, [](const LINKFRAME& f) { return f.yaw == 16384; }));
    EXPECT_EQ(frame.flags, FRAME_HEAD_LIVE | FRAME_PUCK_PRESENT);
    // LINKFRAME is packed: its 16-bit fields are compared as values (+), as a
    // reference to one would be misaligned.
    EXPECT_EQ(+frame.puckPitch, c.pitch);
    EXPECT_EQ(+frame.puckRoll, c.roll);
    EXPECT_EQ(frame.buttons, c.puckButtons);
    EXPECT_NE(ReadOnLinkThread(&link, [&link] { return (unsigned long)link.puckStatus.find("virtual pad"); }),
              std::string::npos);

    // Unplugged: a released, centred puck, flagged absent.
    OnLinkThread(&link, [&] {
        SDL_JoystickClose(joystick);
        SDL_JoystickDetachVirtual(device);
    });
    EXPECT_TRUE(ReadFrameWhere(&peer, &frame, [](const LINKFRAME& f) { return !(f.flags & FRAME_PUCK_PRESENT); }));
    EXPECT_EQ(+frame.puckPitch, 0);
    EXPECT_EQ(+frame.puckRoll, 0);
    EXPECT_EQ(frame.buttons, 0);
    std::string status;
    OnLinkThread(&link, [&] { status = link.puckStatus; });
    EXPECT_EQ(status, "puck unplugged, sent released and centred");

    asio::post(link.io, [&link] { StopLink(&link); });
    runner.join();
    CloseGamepad(&link);
}

INSTANTIATE_TEST_SUITE_P(
    Controllers, GamepadTest,
    ::testing::Values(
        // Defaults: A, B, X; full deflection down and left.
        PADCASE{16384, {SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_B, SDL_CONTROLLER_BUTTON_X}, -32768, 32767,
                {SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_X}, 16384, -16384, 0x05},
        // Chosen buttons and scale; A held is none of them.
        PADCASE{1000, {SDL_CONTROLLER_BUTTON_Y, SDL_CONTROLLER_BUTTON_START, SDL_CONTROLLER_BUTTON_LEFTSHOULDER},
                16384, -16384, {SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_START,
                                SDL_CONTROLLER_BUTTON_LEFTSHOULDER}, -500, 500, 0x06}),
    [](const ::testing::TestParamInfo<PADCASE>& info) {
        return info.index == 0 ? std::string("DefaultButtonsFullDeflection") : std::string("ChosenButtonsAndScale");
    });

} // namespace
