// zavilink --puck gamepad: the stick's conversion, the options, and the
// link's frames driven by a test controller (gamepad_test.h), without a
// real one.
#include "gamepad_test.h"
#include <gtest/gtest.h>
#include <functional>
#include <thread>
#include "gamepad.h"
#include "link_peer.h"

namespace {

TEST(StickToUnits, FullDeflectionIsTheScale)
{
    struct CASE {
        int16_t axis;
        int scale;
        int16_t units;
    } cases[] = {
        {0, 16384, 0},           {32767, 16384, 16384},   {-32768, 16384, -16384},  // -32768 is past full
        {-32767, 16384, -16384}, {16384, 16384, 8192},    {1, 16384, 1},            // 0.5 rounds away from 0
        {32767, 1, 1},           {-32768, 32767, -32767}, {10000, 1000, 305},       // 305.19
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
        {{"--puck", "gamepad"}, nullptr, 16384, {PAD_A, PAD_B, PAD_X}},
        {{"--puck=gamepad", "--puck-scale", "2000", "--puck-buttons", "y,leftshoulder,Start"},
         nullptr,
         2000,
         {PAD_Y, PAD_LEFTSHOULDER, PAD_START}},
        {{"--puck", "mouse"}, "--puck takes gamepad: mouse", 0, {}},
        {{"--puck", "gamepad", "--puck-scale", "0"}, "--puck-scale must be a whole number from 1 to 32767: 0", 0, {}},
        {{"--puck", "gamepad", "--puck-scale", "40000"},
         "--puck-scale must be a whole number from 1 to 32767: 40000",
         0,
         {}},
        {{"--puck", "gamepad", "--puck-buttons", "a,b"},
         "--puck-buttons must be three different controller buttons (a, b, x, y, back, start, leftshoulder, ...): a,b",
         0,
         {}},
        {{"--puck", "gamepad", "--puck-buttons", "a,b,b"},
         "--puck-buttons must be three different controller buttons (a, b, x, y, back, start, leftshoulder, ...): "
         "a,b,b",
         0,
         {}},
        {{"--puck", "gamepad", "--puck-buttons", "a,b,trigger"},
         "--puck-buttons must be three different controller buttons (a, b, x, y, back, start, leftshoulder, ...): "
         "a,b,trigger",
         0,
         {}},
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

// Runs f on the link's own thread, where the controllers are read, and
// waits for it.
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
    LINKCLOCK::time_point giveUp = LINKCLOCK::now() + patience;
    while (LINKCLOCK::now() < giveUp && ReadFrame(peer, frame, giveUp - LINKCLOCK::now()))
        if (want(*frame))
            return true;
    return false;
}

// The link with the gamepad puck, connected to peer, running on its own
// thread until Stop.
struct PUCKLINK {
    PEER peer;
    LINK link;
    GAMEPAD* gamepad = nullptr;
    std::thread runner;

    bool Start(const PUCKOPTIONS& puck)
    {
        ResetFrameDecoder(&peer.decoder);
        LINKOPTIONS options = LocalOptions(&peer);
        options.puck = puck;
        options.puck.gamepad = true;
        PrepareTestPads();
        std::string problem;
        EXPECT_TRUE(OpenLink(&link, options, nullptr, &problem)) << problem;
        gamepad = OpenGamepad(&link, &problem);
        EXPECT_NE(gamepad, nullptr) << problem;
        if (!gamepad)
            return false;
        runner = std::thread(RunLink, &link);
        return Accept(&peer);
    }

    // A test controller plugged in with its stick and buttons as given.
    TESTPAD* PlugIn(int16_t stickX, int16_t stickY, const std::vector<int>& held)
    {
        TESTPAD* pad = nullptr;
        std::string problem;
        OnLinkThread(&link, [&] {
            pad = PlugInTestPad(&problem);
            if (pad)
                MoveTestPad(pad, stickX, stickY, held);
        });
        EXPECT_NE(pad, nullptr) << problem;
        return pad;
    }

    void Unplug(TESTPAD* pad)
    {
        OnLinkThread(&link, [&] { UnplugTestPad(pad); });
    }

    std::string PuckStatus()
    {
        std::string status;
        OnLinkThread(&link, [&] { status = ::PuckStatus(gamepad); });
        return status;
    }

    void Stop()
    {
        asio::post(link.io, [this] { StopLink(&link); });
        if (runner.joinable())
            runner.join();
        CloseGamepad(gamepad);
        gamepad = nullptr;
    }
};

struct PADCASE {
    int scale;
    int buttons[3];            // the puck's buttons 1..3 on the controller
    int16_t stickX, stickY;    // left stick
    std::vector<int> pressed;  // controller buttons held
    int16_t pitch, roll;       // expected puck fields
    uint8_t puckButtons;
};

class GamepadTest : public ::testing::TestWithParam<PADCASE> {};

TEST_P(GamepadTest, StickAndButtonsDriveThePuckAndUnpluggingReleasesIt)
{
    const PADCASE& c = GetParam();
    PUCKOPTIONS options;
    options.scale = c.scale;
    for (int i = 0; i < 3; i++)
        options.buttons[i] = c.buttons[i];
    PUCKLINK puck;
    ASSERT_TRUE(puck.Start(options));
    EXPECT_EQ(puck.PuckStatus(), "no gamepad");
    TESTPAD* pad = puck.PlugIn(c.stickX, c.stickY, c.pressed);
    ASSERT_NE(pad, nullptr);

    // Frames flag the puck present and carry the stick and the buttons.
    LINKFRAME frame;
    EXPECT_TRUE(ReadFrameWhere(&puck.peer, &frame,
                               [&](const LINKFRAME& f) {
                                   return f.puckPitch == c.pitch && f.puckRoll == c.roll && f.buttons == c.puckButtons;
                               }))
        << frame.puckPitch << " " << frame.puckRoll << " " << (int)frame.buttons;
    EXPECT_EQ(frame.flags, FRAME_PUCK_PRESENT);  // no pose has come: the head is not live
    // A pose goes out with the puck as it is.
    SendDatagram(&puck.peer, &puck.link, Datagram({0, 0, 0, 90, 0, 0}));
    EXPECT_TRUE(ReadFrameWhere(&puck.peer, &frame, [](const LINKFRAME& f) { return f.yaw == 16384; }));
    EXPECT_EQ(frame.flags, FRAME_HEAD_LIVE | FRAME_PUCK_PRESENT);
    // LINKFRAME is packed: its 16-bit fields are compared as values (+), as a
    // reference to one would be misaligned.
    EXPECT_EQ(+frame.puckPitch, c.pitch);
    EXPECT_EQ(+frame.puckRoll, c.roll);
    EXPECT_EQ(frame.buttons, c.puckButtons);
    char shown[64];
    snprintf(shown, sizeof shown, " %d,%d %c%c%c", c.pitch, c.roll, c.puckButtons & 1 ? '1' : '-',
             c.puckButtons & 2 ? '2' : '-', c.puckButtons & 4 ? '3' : '-');
    EXPECT_EQ(puck.PuckStatus(), "puck " + TestPadName(0) + shown);

    // Unplugged: a released, centred puck, flagged absent.
    puck.Unplug(pad);
    EXPECT_TRUE(ReadFrameWhere(&puck.peer, &frame, [](const LINKFRAME& f) { return !(f.flags & FRAME_PUCK_PRESENT); }));
    EXPECT_EQ(+frame.puckPitch, 0);
    EXPECT_EQ(+frame.puckRoll, 0);
    EXPECT_EQ(frame.buttons, 0);
    EXPECT_EQ(puck.PuckStatus(), "puck unplugged, sent released and centred");
    puck.Stop();
}

INSTANTIATE_TEST_SUITE_P(Controllers, GamepadTest,
                         ::testing::Values(
                             // Defaults: A, B, X; full deflection down and left.
                             PADCASE{16384, {PAD_A, PAD_B, PAD_X}, -32768, 32767, {PAD_A, PAD_X}, 16384, -16384, 0x05},
                             // Chosen buttons and scale; A held is none of them.
                             PADCASE{1000,
                                     {PAD_Y, PAD_START, PAD_LEFTSHOULDER},
                                     16384,
                                     -16384,
                                     {PAD_A, PAD_START, PAD_LEFTSHOULDER},
                                     -500,
                                     500,
                                     0x06}),
                         [](const ::testing::TestParamInfo<PADCASE>& info) {
                             return info.index == 0 ? std::string("DefaultButtonsFullDeflection")
                                                    : std::string("ChosenButtonsAndScale");
                         });

TEST(Gamepad, AnotherControllerTakesOverWhenTheOneInUseGoes)
{
    PUCKLINK puck;
    ASSERT_TRUE(puck.Start(PUCKOPTIONS()));
    TESTPAD* first = puck.PlugIn(0, 0, {PAD_A});
    ASSERT_NE(first, nullptr);
    LINKFRAME frame;
    EXPECT_TRUE(ReadFrameWhere(&puck.peer, &frame, [](const LINKFRAME& f) { return f.buttons == 1; }));
    // The second one plugged in waits while the first is in use: the
    // frames (the keep-alives, at least) go on carrying the first one's.
    TESTPAD* second = puck.PlugIn(32767, 0, {PAD_B});
    ASSERT_NE(second, nullptr);
    int frames = 0;
    for (LINKCLOCK::time_point until = LINKCLOCK::now() + std::chrono::milliseconds(3 * KEEPALIVE_MS);
         LINKCLOCK::now() < until && ReadFrame(&puck.peer, &frame, std::chrono::milliseconds(2 * KEEPALIVE_MS));
         frames++)
        EXPECT_EQ(frame.buttons, 1);
    EXPECT_GE(frames, 2);
    EXPECT_EQ(puck.PuckStatus(), "puck " + TestPadName(0) + " 0,0 1--");

    puck.Unplug(first);
    EXPECT_TRUE(ReadFrameWhere(&puck.peer, &frame, [](const LINKFRAME& f) { return f.buttons == 2; }));
    EXPECT_EQ(frame.flags & FRAME_PUCK_PRESENT, FRAME_PUCK_PRESENT);
    EXPECT_EQ(+frame.puckRoll, 16384);
    EXPECT_EQ(puck.PuckStatus(), "puck " + TestPadName(1) + " 0,16384 -2-");

    puck.Unplug(second);
    EXPECT_TRUE(ReadFrameWhere(&puck.peer, &frame, [](const LINKFRAME& f) { return !(f.flags & FRAME_PUCK_PRESENT); }));
    EXPECT_EQ(puck.PuckStatus(), "puck unplugged, sent released and centred");
    puck.Stop();
}

}  // namespace
