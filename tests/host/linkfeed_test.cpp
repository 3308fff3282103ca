// The serial-fed driver's receiver: which frames become the newest, what
// is counted, and how the head data's state follows the frames' age.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "linkfeed.h"

namespace {

std::vector<uint8_t> Wire(uint16_t seq, uint8_t flags, int16_t yaw, int16_t pitch, int16_t roll, int16_t puckPitch = 0,
                          int16_t puckRoll = 0, uint8_t buttons = 0)
{
    LINKFRAME frame = {seq, flags, yaw, pitch, roll, puckPitch, puckRoll, buttons};
    std::vector<uint8_t> wire(FRAME_SENT_SIZE);  // as a sender sends it, with its padding
    EncodeFrame(&frame, wire.data() + FRAME_PAD_SIZE);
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

struct FEEDCASE {
    const char* name;
    std::vector<uint8_t> bytes;
    uint32_t accepted, damaged, noise;
    uint8_t haveFrame;
    uint16_t seq;
    int16_t yaw, pitch, roll, puckPitch, puckRoll;
    uint8_t buttons;
    uint32_t frameTick;  // bytes arrive one a tick from tick 100, a frame's 24 in 24 ticks
};

class LinkFeed : public ::testing::TestWithParam<FEEDCASE> {};

TEST_P(LinkFeed, KeepsTheNewestValidFrame)
{
    const FEEDCASE& c = GetParam();
    LINKSTATE state;
    std::memset(&state, 0, sizeof state);
    ResetFrameDecoder(&state.decoder);
    uint32_t tick = 100;
    for (uint8_t byte : c.bytes)
        TakeLinkByte(&state, byte, tick++);
    // LINKSTATE is packed: its fields are compared as values (+).
    EXPECT_EQ(+state.accepted, c.accepted);
    EXPECT_EQ(+state.decoder.damaged, c.damaged);
    EXPECT_EQ(+state.decoder.noise, c.noise);
    EXPECT_EQ(+state.rejected, 0u);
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

INSTANTIATE_TEST_SUITE_P(
    Frames, LinkFeed,
    ::testing::Values(
        FEEDCASE{"nothing", {}, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        FEEDCASE{"one", Wire(7, live | puck, 16384, -8192, 1, -5, 6, 3), 1, 0, 0, 1, 7, 16384, -8192, 1, -5, 6, 3, 123},
        FEEDCASE{"the newer wins", Join({Wire(1, live, 10, 20, 30), Wire(2, live, -32768, 32767, -1)}), 2, 0, 0, 1, 2,
                 -32768, 32767, -1, 0, 0, 0, 147},
        FEEDCASE{"no pose: the head holds, the rest follows",
                 Join({Wire(1, live, 10, 20, 30), Wire(2, puck, 99, 99, 99, 4, 5, 1)}), 2, 0, 0, 1, 2, 10, 20, 30, 4, 5,
                 1, 147},
        FEEDCASE{"a damaged frame changes nothing", Damaged(Wire(3, live, 10, 20, 30), 6), 0, 1, 0, 0, 0, 0, 0, 0, 0, 0,
                 0, 0},
        FEEDCASE{"a damaged frame costs itself only",
                 Join({Wire(1, live, 1, 2, 3), Damaged(Wire(2, live, 4, 5, 6), 9), Wire(3, live, 7, 8, 9)}), 2, 1, 0, 1,
                 3, 7, 8, 9, 0, 0, 0, 171},
        FEEDCASE{"empty frames are ignored", Join({{0, 0, 0}, Wire(4, live, 1, 1, 1), {0, 0}}), 1, 0, 0, 1, 4, 1, 1, 1,
                 0, 0, 0, 126},
        FEEDCASE{"garbage, then a frame", Join({std::vector<uint8_t>(40, 0x42), Wire(5, live, 2, 2, 2)}), 1, 0, 40, 1,
                 5, 2, 2, 2, 0, 0, 0, 163}),
    [](const ::testing::TestParamInfo<FEEDCASE>& info) {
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

TEST(LinkFeed, AProbeIsAcknowledgedAtOnce)
{
    // The sender's window is full and nothing came back: its probe needs
    // an answer now, not after three more frames.
    LINKSTATE state;
    std::memset(&state, 0, sizeof state);
    ResetFrameDecoder(&state.decoder);
    Feed(&state, Wire(1, live, 1, 2, 3));
    EXPECT_EQ(state.reportPending, 0);
    Feed(&state, Wire(2, FRAME_PROBE, 7, 7, 7));
    EXPECT_EQ(state.reportPending, 1);
    EXPECT_EQ(+state.report.seq, 2);
    EXPECT_EQ(+state.newest.yaw, 1) << "a probe moves no head";
}

TEST(LinkFeed, AZeroRequestBeforeTheFirstLivePoseTakesThatPose)
{
    struct STEP {
        uint8_t flags;
        int16_t yaw, pitch, roll;
        uint8_t zero;  // the state after the frame
        int16_t zeroYaw, zeroPitch, zeroRoll;
    };
    struct CASE {
        uint8_t zeroBefore;
        std::vector<STEP> steps;
    } cases[] = {
        // Pending: a frame without a pose leaves it pending; the first live
        // pose becomes the zero, later ones do not.
        {ZERO_PENDING,
         {{puck, 50, 60, 70, ZERO_PENDING, 0, 0, 0},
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

INSTANTIATE_TEST_SUITE_P(
    Ticks, HeadAge,
    ::testing::Values(AGECASE{0, 0, 0, 50, 50, HEAD_NO_FRAME}, AGECASE{1, live, 40, 40, 0, HEAD_LIVE},
                      AGECASE{1, live, 40, 49, 9, HEAD_LIVE}, AGECASE{1, live, 40, 50, 10, HEAD_STALE},
                      AGECASE{1, puck, 40, 45, 5, HEAD_NO_POSE}, AGECASE{1, puck, 40, 90, 50, HEAD_STALE},
                      // Across midnight the count starts again at 0.
                      AGECASE{1, live, TICKS_PER_DAY - 3, 2, 5, HEAD_LIVE},
                      AGECASE{1, live, TICKS_PER_DAY - 3, 7, 10, HEAD_STALE}));

TEST(LinkFeed, AFrameThatIsNoPoseFrameIsRejected)
{
    // A report (an echo of the driver's own, a second driver on the line)
    // and a flag no version knows are refused like damage, and change
    // nothing.
    for (uint8_t flags : {(uint8_t)FRAME_REPORT, (uint8_t)(FRAME_REPORT | FRAME_SERVED), (uint8_t)(live | 0x10),
                          (uint8_t)(live | FRAME_SERVED)}) {
        LINKSTATE state;
        std::memset(&state, 0, sizeof state);
        ResetFrameDecoder(&state.decoder);
        Feed(&state, Wire(9, flags, 100, 200, 300));
        EXPECT_EQ(+state.rejected, 1u) << +flags;
        EXPECT_EQ(+state.accepted, 0u) << +flags;
        EXPECT_EQ(state.haveFrame, 0) << +flags;
    }
}

// A first-version frame as its senders wrote it: the 14 bytes of a
// LINKFRAME and their CRC-16 (CCITT, from FFFFh), little-endian,
// COBS-encoded to 17 bytes, and a delimiter. With crcChange, the CRC is
// changed by those bits: still 17 bytes, and still a valid encoding.
std::vector<uint8_t> FirstVersionWire(uint16_t seq, int16_t yaw, uint16_t crcChange = 0)
{
    LINKFRAME frame = {seq, FRAME_HEAD_LIVE, yaw, 0, 0, 0, 0, 0};
    std::vector<uint8_t> payload((const uint8_t*)&frame, (const uint8_t*)&frame + sizeof frame);
    uint16_t crc = 0xFFFF;
    for (uint8_t byte : payload) {
        crc ^= (uint16_t)(byte << 8);
        for (int bit = 0; bit < 8; bit++)
            crc = (uint16_t)(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    crc ^= crcChange;
    payload.push_back((uint8_t)crc);
    payload.push_back((uint8_t)(crc >> 8));
    std::vector<uint8_t> wire(1);
    size_t code = 0;
    for (uint8_t byte : payload) {
        if (byte) {
            wire.push_back(byte);
            continue;
        }
        wire[code] = (uint8_t)(wire.size() - code);
        code = wire.size();
        wire.push_back(0);
    }
    wire[code] = (uint8_t)(wire.size() - code);
    wire.push_back(0);
    return wire;
}

// What noise on the line brings: count bytes, each of the given value or,
// with none, at random (a fixed sequence).
std::vector<uint8_t> Noise(size_t count, int value = -1)
{
    std::vector<uint8_t> bytes(count);
    uint32_t seed = 12345;
    for (uint8_t& byte : bytes) {
        seed = seed * 1103515245 + 12345;
        byte = value >= 0 ? (uint8_t)value : (uint8_t)(seed >> 16);
    }
    return bytes;
}

// A driver's state after `frames` pose frames with flags, `bad` bytes of
// damage and `other` frames of the first version, then `noise`, all at
// tick 100.
LINKSTATE Fed(unsigned frames, uint8_t flags, unsigned bad = 0, unsigned other = 0,
              const std::vector<uint8_t>& noise = {})
{
    LINKSTATE state;
    std::memset(&state, 0, sizeof state);
    ResetFrameDecoder(&state.decoder);
    std::vector<uint8_t> bytes;
    for (unsigned i = 0; i < frames; i++)
        bytes = Join({bytes, Wire((uint16_t)i, flags, 5, 6, 7)});
    if (bad)
        bytes = Join({bytes, std::vector<uint8_t>(bad, 0x42), {0}});
    for (unsigned i = 0; i < other; i++)
        bytes = Join({bytes, FirstVersionWire((uint16_t)i, 5)});
    bytes = Join({bytes, noise});
    for (uint8_t byte : bytes) {
        state.bytes++;
        TakeLinkByte(&state, byte, 100);
    }
    return state;
}

struct CAUSECASE {
    const char* name;
    LINKSTATE state;
    uint32_t now;  // the tick asked about
    LINKCAUSE cause;
    int judged;
    unsigned lost;  // per cent
};

class LinkCause : public ::testing::TestWithParam<CAUSECASE> {};

TEST_P(LinkCause, TellsTheFourWaysApart)
{
    const CAUSECASE& c = GetParam();
    int judged = -1;
    EXPECT_EQ(FindLinkCause(&c.state, c.now, &judged), c.cause);
    EXPECT_EQ(judged, c.judged);
    EXPECT_EQ(LostPercent(&c.state), c.lost);
}

const uint8_t zeros = FRAME_HEAD_LIVE | FRAME_ZEROS;

INSTANTIATE_TEST_SUITE_P(
    Causes, LinkCause,
    ::testing::Values(CAUSECASE{"nothing", Fed(0, live), 100, CAUSE_NO_FRAMES, 0, 0},
                      CAUSECASE{"live", Fed(300, live), 101, CAUSE_LIVE, 1, 0},
                      CAUSECASE{"live_but_not_judged_yet", Fed(255, live), 101, CAUSE_LIVE, 0, 0},
                      CAUSECASE{"frames_that_stopped", Fed(300, live), 100 + STALE_TICKS, CAUSE_NO_FRAMES, 1, 0},
                      CAUSECASE{"frames_without_a_pose", Fed(300, puck), 101, CAUSE_NO_POSES, 1, 0},
                      CAUSECASE{"poses_of_zeros", Fed(300, zeros), 101, CAUSE_ZEROS, 1, 0},
                      // 7,200 bytes of frames and 72 or 74 of damage (with the delimiter
                      // that ends it): under 1% is a clean line, 1% a damaged one.
                      CAUSECASE{"little_damage", Fed(300, live, 71), 101, CAUSE_LIVE, 1, 0},
                      CAUSECASE{"damage", Fed(300, live, 73), 101, CAUSE_DAMAGED, 1, 1},
                      // Before the line can be judged clean: more than a frame and a
                      // half in no valid frame is damage (34 bytes of 226, or of 3,154),
                      // less may be the frame the driver came into the middle of (32).
                      CAUSECASE{"damage_early", Fed(8, live, 33), 101, CAUSE_DAMAGED, 0, 15},
                      CAUSECASE{"some_damage_later", Fed(130, live, 33), 101, CAUSE_DAMAGED, 0, 1},
                      CAUSECASE{"a_frame_cut_at_loading", Fed(8, live, 31), 101, CAUSE_LIVE, 0, 14},
                      CAUSECASE{"nothing_but_damage", Fed(0, live, DAMAGE_SAMPLE_BYTES), 101, CAUSE_DAMAGED, 1, 100},
                      CAUSECASE{"another_version", Fed(0, live, 0, 12), 101, CAUSE_OTHER_VERSION, 0, 100},
                      CAUSECASE{"another_version_beside_ours", Fed(300, live, 0, 1), 101, CAUSE_LIVE, 1, 0},
                      // Line noise: a long run without a zero byte, or random bytes,
                      // some of whose runs are 17 bytes long by chance.
                      CAUSECASE{"noise_of_55h", Fed(0, live, 0, 0, Noise(2000, 0x55)), 101, CAUSE_DAMAGED, 0, 100},
                      CAUSECASE{"random_noise", Fed(0, live, 0, 0, Noise(100000)), 101, CAUSE_DAMAGED, 1, 100},
                      CAUSECASE{"17_byte_runs_of_noise",
                                Fed(0, live, 0, 0, Join({Noise(17, 0x05), {0}, Noise(17, 0x55), {0}})), 101,
                                CAUSE_DAMAGED, 0, 100}),
    [](const ::testing::TestParamInfo<CAUSECASE>& info) { return std::string(info.param.name); });

TEST(LinkCause, OnlyRunsThatDecodeAsFirstVersionFramesCountAsThem)
{
    // Random noise holds runs of 17 bytes now and then, a few of them
    // encoded as a frame would be: they count as noise, as none has the
    // first version's CRC.
    LINKSTATE noise = Fed(0, live, 0, 0, Noise(100000));
    LINKSTATE first = Fed(0, live, 0, 12);
    EXPECT_EQ(+noise.decoder.otherVersion, 0u);
    EXPECT_GT(+noise.decoder.noise, 99000u);
    EXPECT_EQ(+first.decoder.otherVersion, 12u);
    EXPECT_EQ(+first.decoder.noise, 0u);
    // A first-version sender and noise on the same line: the noise is
    // the cause, as long as it is most of what came.
    EXPECT_EQ(LostBytes(&first), 12u * (FRAME_V1_ENCODED_SIZE + 1));
    int judged;
    LINKSTATE both = Fed(0, live, 0, 12, Noise(200, 0x42));
    EXPECT_EQ(FindLinkCause(&both, 101, &judged), CAUSE_OTHER_VERSION);
    both = Fed(0, live, 0, 12, Noise(2000, 0x42));
    EXPECT_EQ(FindLinkCause(&both, 101, &judged), CAUSE_DAMAGED);
}

TEST(LinkCause, AFirstVersionRunWithAWrongCrcIsNoSuchFrame)
{
    // A run of the first version's length and a valid encoding is such a
    // frame only with its CRC-16: any bit of it changed makes it noise.
    for (uint16_t change : {0x0001, 0x0080, 0x0100, 0x8000, 0xFFFF}) {
        LINKSTATE state;
        std::memset(&state, 0, sizeof state);
        ResetFrameDecoder(&state.decoder);
        for (int i = 0; i < 12; i++)
            for (uint8_t byte : Join({FirstVersionWire((uint16_t)i, 5, change), FirstVersionWire(99, 7)})) {
                state.bytes++;
                TakeLinkByte(&state, byte, 100);
            }
        EXPECT_EQ(+state.decoder.otherVersion, 12u) << change;
        EXPECT_EQ(+state.decoder.noise, 12u * FRAME_V1_ENCODED_SIZE) << change;
        EXPECT_EQ(+state.decoder.damaged, 0u) << change;
    }
    // Such runs alone are damage, where real ones are another version.
    std::vector<uint8_t> wrong;
    for (int i = 0; i < 12; i++)
        wrong = Join({wrong, FirstVersionWire((uint16_t)i, 5, 0x0100)});
    int judged;
    LINKSTATE state = Fed(0, live, 0, 0, wrong);
    EXPECT_EQ(+state.decoder.otherVersion, 0u);
    EXPECT_EQ(FindLinkCause(&state, 101, &judged), CAUSE_DAMAGED);
    state = Fed(0, live, 0, 12);
    EXPECT_EQ(FindLinkCause(&state, 101, &judged), CAUSE_OTHER_VERSION);
}

TEST(LinkCause, AFrameOnItsWayIsNotLost)
{
    LINKSTATE state = Fed(300, live);
    // All but the last byte of the next frame: nothing is lost yet.
    std::vector<uint8_t> next = Wire(41, live, 1, 2, 3);
    for (size_t i = 0; i + 1 < next.size(); i++) {
        state.bytes++;
        TakeLinkByte(&state, next[i], 100);
    }
    EXPECT_EQ(LostPercent(&state), 0u);
}

}  // namespace
