// The serial-fed driver's receiver: which frames become the newest, what
// is counted, and how the head data's state follows the frames' age.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "linkfeed.h"

namespace {

// Encodes one frame to its wire form of FRAME_WIRE_SIZE bytes. The puck values and buttons default
// to 0, so a case about the head alone can leave them out.
std::vector<uint8_t> Wire(uint16_t seq, uint8_t flags, int16_t yaw, int16_t pitch, int16_t roll,
                          int16_t puckPitch = 0, int16_t puckRoll = 0, uint8_t buttons = 0)
{
    LINKFRAME frame = {seq, flags, yaw, pitch, roll, puckPitch, puckRoll, buttons};
    std::vector<uint8_t> wire(FRAME_WIRE_SIZE);
    EncodeFrame(&frame, wire.data());
    return wire;
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Spoils one byte but never turns it into 0, which the decoder takes as the end of a frame: 40h
// would become 0 under the usual flip, so it becomes 41h instead. A 0 would split the frame and
// upset the count of rejected ones. The wire is taken by value, so the caller's bytes stay as they
// were.
std::vector<uint8_t> Damaged(std::vector<uint8_t> wire, size_t at)
{
    wire[at] ^= wire[at] == 0x40 ? 0x01 : 0x40;
    return wire;
}

// frameTick is the tick of the last byte of the newest accepted frame. Where no frame is accepted,
// the fields keep the 0 the state was cleared to.
struct FEEDCASE {
    const char* name;
    std::vector<uint8_t> bytes;
    uint32_t accepted, rejected;
    uint8_t haveFrame;
    uint16_t seq;
    int16_t yaw, pitch, roll, puckPitch, puckRoll;
    uint8_t buttons;
    uint32_t frameTick;  // bytes arrive one a tick from tick 100
};

class LinkFeed : public ::testing::TestWithParam<FEEDCASE> {};

TEST_P(LinkFeed, KeepsTheNewestValidFrame)
{
    const FEEDCASE& c = GetParam();
    LINKSTATE state;
    std::memset(&state, 0, sizeof state);
    // The decoder is reset after the memset, which would otherwise wipe out the start state it
    // sets.
    ResetFrameDecoder(&state.decoder);
    uint32_t tick = 100;
    for (uint8_t byte : c.bytes)
        TakeLinkByte(&state, byte, tick++);
    EXPECT_EQ(state.accepted, c.accepted);
    EXPECT_EQ(state.rejected, c.rejected);
    EXPECT_EQ(state.haveFrame, c.haveFrame);
    // LINKFRAME is packed: its 16-bit fields are compared as values (+), as a
    // reference to one would be misaligned.
    EXPECT_EQ(+state.newest.seq, c.seq);
    EXPECT_EQ(+state.newest.yaw, c.yaw);
    EXPECT_EQ(+state.newest.pitch, c.pitch);
    EXPECT_EQ(+state.newest.roll, c.roll);
    EXPECT_EQ(+state.newest.puckPitch, c.puckPitch);
    EXPECT_EQ(+state.newest.puckRoll, c.puckRoll);
    EXPECT_EQ(state.newest.buttons, c.buttons);
    EXPECT_EQ(state.frameTick, c.frameTick);
}

const uint8_t live = FRAME_HEAD_LIVE, puck = FRAME_PUCK_PRESENT;

// A frame takes 18 bytes here, so one alone ends at tick 117, two at 135 and three at 153; three
// empty bytes before a frame move its end to 120. The 40 bytes of garbage hold no 0, so they run
// together with the frame behind them: the whole run is rejected once and the good frame is lost
// with it.
INSTANTIATE_TEST_SUITE_P(
    Frames, LinkFeed,
    ::testing::Values(
        FEEDCASE{"nothing", {}, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        FEEDCASE{"one", Wire(7, live | puck, 16384, -8192, 1, -5, 6, 3), 1, 0, 1, 7, 16384, -8192, 1,
                 -5, 6, 3, 117},
        FEEDCASE{"the newer wins",
                 Join({Wire(1, live, 10, 20, 30), Wire(2, live, -32768, 32767, -1)}), 2, 0, 1, 2,
                 -32768, 32767, -1, 0, 0, 0, 135},
        FEEDCASE{"no pose: the head holds, the rest follows",
                 Join({Wire(1, live, 10, 20, 30), Wire(2, puck, 99, 99, 99, 4, 5, 1)}), 2, 0, 1, 2,
                 10, 20, 30, 4, 5, 1, 135},
        FEEDCASE{"a damaged frame changes nothing", Damaged(Wire(3, live, 10, 20, 30), 6), 0, 1, 0,
                 0, 0, 0, 0, 0, 0, 0, 0},
        FEEDCASE{"a damaged frame costs itself only",
                 Join({Wire(1, live, 1, 2, 3), Damaged(Wire(2, live, 4, 5, 6), 9),
                       Wire(3, live, 7, 8, 9)}),
                 2, 1, 1, 3, 7, 8, 9, 0, 0, 0, 153},
        FEEDCASE{"empty frames are ignored",
                 Join({{0, 0, 0}, Wire(4, live, 1, 1, 1), {0, 0}}), 1, 0, 1, 4, 1, 1, 1, 0, 0, 0, 120},
        FEEDCASE{"garbage, then a frame",
                 Join({std::vector<uint8_t>(40, 0x42), Wire(5, live, 2, 2, 2)}), 0, 1, 0, 0, 0, 0,
                 0, 0, 0, 0, 0}),
    [](const ::testing::TestParamInfo<FEEDCASE>& info) {
        // googletest takes no blanks or punctuation in a test name, so each becomes an underscore.
        // The cast is needed as isalnum is undefined for a negative char.
        std::string name = info.param.name;
        for (char& ch : name)
            if (!isalnum((unsigned char)ch))
                ch = '_';
        return name;
    });

// Feeds whole frames, one byte a tick.
void Feed(LINKSTATE* state, const std::vector<uint8_t>& wire)
{
    // Each byte carries tick 100; the tests built on Feed look at reports and zeros, not at
    // frameTick.
    for (uint8_t byte : wire)
        TakeLinkByte(state, byte, 100);
}

// Ten frames are accepted, 40 to 49, so the fourth and the eighth, 43 and 47, queue a report.
// Frame 45 carries no head pose and still counts. The test clears reportPending itself after each
// frame; if it stayed set, later frames would seem to queue a report too.
TEST(LinkFeed, EveryFourthFrameQueuesAReportOfTheNewest)
{
    LINKSTATE state;
    std::memset(&state, 0, sizeof state);
    ResetFrameDecoder(&state.decoder);
    std::vector<int> queuedAfter;
    for (uint16_t seq = 40; seq < 50; seq++) {
        Feed(&state, Wire(seq, seq == 45 ? puck : live, 1, 2, 3));
        EXPECT_EQ(state.report.seq, seq) << "every frame accepted is acknowledged";
        if (state.reportPending)
            queuedAfter.push_back(seq);
        state.reportPending = 0;  // sent
        // A damaged frame acknowledges nothing and counts for nothing.
        Feed(&state, Damaged(Wire(999, live, 0, 0, 0), 4));
        EXPECT_EQ(state.report.seq, seq);
        EXPECT_EQ(state.reportPending, 0);
    }
    EXPECT_EQ(queuedAfter, (std::vector<int>{43, 47}));
}

TEST(LinkFeed, AZeroRequestBeforeTheFirstLivePoseTakesThatPose)
{
    struct STEP {
        uint8_t flags;
        int16_t yaw, pitch, roll;
        uint8_t zero;            // the state after the frame
        int16_t zeroYaw, zeroPitch, zeroRoll;
    };
    struct CASE {
        uint8_t zeroBefore;
        std::vector<STEP> steps;
    } cases[] = {
        // Pending: a frame without a pose leaves it pending; the first live
        // pose becomes the zero, later ones do not.
        {ZERO_PENDING, {{puck, 50, 60, 70, ZERO_PENDING, 0, 0, 0},
                        {live, 100, -200, 300, ZERO_LIVE, 100, -200, 300},
                        {live, 5, 6, 7, ZERO_LIVE, 100, -200, 300}}},
        // No request: a live pose is only noted.
        {ZERO_NONE, {{live, 100, -200, 300, ZERO_LIVE, 0, 0, 0}}},
    };
    for (const CASE& c : cases) {
        LINKSTATE state;
        std::memset(&state, 0, sizeof state);
        ResetFrameDecoder(&state.decoder);
        state.zero = c.zeroBefore;
        for (const STEP& step : c.steps) {
            // The frames of a case all carry sequence number 1, so a repeated number must not keep
            // a frame from taking effect.
            Feed(&state, Wire(1, step.flags, step.yaw, step.pitch, step.roll));
            SCOPED_TRACE(::testing::Message() << "after " << step.yaw);
            EXPECT_EQ(state.zero, step.zero);
            EXPECT_EQ(state.zeroYaw, step.zeroYaw);
            EXPECT_EQ(state.zeroPitch, step.zeroPitch);
            EXPECT_EQ(state.zeroRoll, step.zeroRoll);
        }
    }
}

struct AGECASE {
    uint8_t haveFrame, flags;
    uint32_t then, now;
    uint32_t age;
    HEADSTATE head;
};

class HeadAge : public ::testing::TestWithParam<AGECASE> {};

TEST_P(HeadAge, FollowsTheNewestFrame)
{
    const AGECASE& c = GetParam();
    LINKSTATE state;
    std::memset(&state, 0, sizeof state);
    state.haveFrame = c.haveFrame;
    state.newest.flags = c.flags;
    state.frameTick = c.then;
    EXPECT_EQ(TicksSince(c.then, c.now), c.age);
    EXPECT_EQ(GetHeadState(&state, c.now), c.head);
}

// A frame is live up to an age of 9 ticks and stale from 10. Staleness outranks a missing pose: at
// 50 ticks the puck-only frame reads as stale, at 5 as without a pose. Past midnight the age is
// the rest of the old day plus the new count: 3 + 2 = 5 and 3 + 7 = 10.
INSTANTIATE_TEST_SUITE_P(
    Ticks, HeadAge,
    ::testing::Values(AGECASE{0, 0, 0, 50, 50, HEAD_NO_FRAME},
                      AGECASE{1, live, 40, 40, 0, HEAD_LIVE},
                      AGECASE{1, live, 40, 49, 9, HEAD_LIVE},
                      AGECASE{1, live, 40, 50, 10, HEAD_STALE},
                      AGECASE{1, puck, 40, 45, 5, HEAD_NO_POSE},
                      AGECASE{1, puck, 40, 90, 50, HEAD_STALE},
                      // Across midnight the count starts again at 0.
                      AGECASE{1, live, TICKS_PER_DAY - 3, 2, 5, HEAD_LIVE},
                      AGECASE{1, live, TICKS_PER_DAY - 3, 7, 10, HEAD_STALE}));

} // namespace
