// Brisk head moves between two of the game's polls, as the replay tool and
// zavilink's view serve them: a nod (pitch) and a turn (yaw), at every
// sensitivity 0..7, head speeds of 50 to 1,000 degrees a second and game
// poll rates of 5 to 70 a second. However far the head moves between two
// polls, the game's axis never moves against the head, and once the head
// has stopped the axis has summed to what the change shifted in full (32
// bits, no 16-bit wrap) gives, worked out here beside the bridge.
#include "fixture.h"
#include "bridge_run.h"
#include <cmath>
#include <string>
#include <vector>

namespace {

const int SENSES = 8;
const double SPEEDS[] = {50, 100, 180, 250, 400, 600, 800, 1000};  // degrees a second
const double RATES[] = {5, 9, 12, 18, 25, 35, 50, 70};             // polls a second
// Polls with the head still after each move: enough for the largest change
// (a 90-degree turn at sensitivity 7 is 16384 x128, 64 polls' worth).
const int HOLD_POLLS = 80;

// Driver units, 65,536 to a full turn, as zavilink rounds them.
int16_t Units(double degrees)
{
    return (int16_t)std::lround(degrees * 65536.0 / 360.0);
}

struct AXISCASE {
    const char* name;
    char profile;
    int yaw;  // 1: the turn, axis 0; 0: the nod, axis 1
    // The head's positions in degrees: from 0 to each in turn, each reached
    // at the case's speed and then held. None ends inside the level band.
    std::vector<double> stops;
};

// The change the bridge's rules give for one poll with the shifted change
// kept in 32 bits: the sum the game must get.
struct REFERENCE {
    int16_t lastYaw = 0, lastPitch = 0;
    int64_t Poll(int yaw, int16_t reading)
    {
        if (yaw) {
            int16_t thisYaw = reading;
            if (profile.quantiseyaw == 1)
                thisYaw = (int16_t)(thisYaw / 64 * 64);
            int32_t d = (int16_t)(lastYaw - thisYaw);  // the half turn wraps
            lastYaw = thisYaw;
            if (d > config.headyawthresh || d < -config.headyawthresh)
                return (int64_t)d * (1 << config.headyawdiv);
            return 0;
        }
        int16_t thisPitch = reading < HEAD_PITCH_LOW    ? HEAD_PITCH_LOW
                            : reading > HEAD_PITCH_HIGH ? HEAD_PITCH_HIGH
                                                        : reading;
        int32_t d = thisPitch - lastPitch;
        if (d > config.headpitchthresh || d < -config.headpitchthresh) {
            lastPitch = thisPitch;
            return (int64_t)d * (1 << config.headpitchdiv);
        }
        return 0;
    }
};

void PrintTo(const AXISCASE& c, std::ostream* os)
{
    *os << c.name;
}

class NodTest : public ::testing::TestWithParam<AXISCASE> {};

TEST_P(NodTest, NeverAgainstTheHeadAndInFull)
{
    const AXISCASE& c = GetParam();
    int failures = 0;
    for (int sense = 0; sense < SENSES; sense++) {
        for (double speed : SPEEDS) {
            for (double rate : RATES) {
                ASSERT_EQ(StartBridgeRun(c.profile, nullptr, 0), BRIDGE_RUN_OK);
                (c.yaw ? config.headyawdiv : config.headpitchdiv) = (int16_t)sense;
                REFERENCE reference;
                double at = 0;
                for (size_t stop = 0; stop < c.stops.size() && failures < 10; stop++) {
                    double from = at, to = c.stops[stop];
                    double perPoll = speed / rate * (to > from ? 1 : -1);
                    int moving = (int)std::ceil((to - from) / perPoll);
                    int64_t want = 0, got = 0;
                    // Axis 0 is previous minus current yaw, axis 1 current
                    // minus previous pitch.
                    int direction = (to > from ? 1 : -1) * (c.yaw ? -1 : 1);
                    std::string polls;
                    for (int p = 1; p <= moving + HOLD_POLLS; p++) {
                        at = p < moving ? from + perPoll * p : to;
                        int16_t reading = Units(at);
                        STANDINREADING r = {0, 0, 0, 0, 0, 0};
                        (c.yaw ? r.headyaw : r.headpitch) = reading;
                        POLLRESULT result = ServeReading(r);
                        int32_t axis = result.axes[c.yaw ? 0 : 1];
                        want += reference.Poll(c.yaw, reading);
                        got += axis;
                        if (polls.size() < 200)
                            polls += " " + std::to_string(axis);
                        EXPECT_EQ(result.buttonstate & 0x100, 0u);
                        if ((int64_t)axis * direction < 0) {
                            ADD_FAILURE() << "sense " << sense << ", " << speed << " degrees a second, " << rate
                                          << " polls a second, to " << to << " degrees, poll " << p
                                          << ": the axis moves against the head:" << polls;
                            failures++;
                            break;
                        }
                    }
                    if (got != want) {
                        ADD_FAILURE() << "sense " << sense << ", " << speed << " degrees a second, " << rate
                                      << " polls a second, to " << to << " degrees: the axis summed to " << got
                                      << ", not " << want << ":" << polls;
                        failures++;
                    }
                }
            }
        }
    }
}

// A head spun round and round, a quarter turn a poll at yaw sense 7
// (16384 x128 a poll, some 64 polls' worth each), for far longer than the
// carry's 32 bits can hold: the axis never turns the other way.
TEST(SpunRound, TheCarryNeverWraps)
{
    ASSERT_EQ(StartBridgeRun('B', nullptr, 0), BRIDGE_RUN_OK);
    config.headyawdiv = 7;
    int16_t yaw = 0;
    for (int p = 0; p < 3000; p++) {
        yaw = (int16_t)(yaw - 16384);
        POLLRESULT result = ServeReading({yaw, 0, 0, 0, 0, 0});
        ASSERT_EQ(result.axes[0], 32767) << "poll " << p;
    }
}

const AXISCASE axisCases[] = {
    // Down 20 degrees (the nod), back up to 5; and the other way.
    {"NodDown", 'A', 0, {20, 5}},
    {"NodUp", 'B', 0, {-20, -5}},
    // A nod past the pitch range is used as far as the range goes.
    {"NodPastTheRange", 'A', 0, {40, 10}},
    // A turn to the right to 90 degrees and back to 30; and to the left.
    {"TurnRight", 'A', 1, {90, 30}},
    {"TurnLeft", 'B', 1, {-90, -30}},
};

INSTANTIATE_TEST_SUITE_P(Moves, NodTest, ::testing::ValuesIn(axisCases),
                         [](const ::testing::TestParamInfo<AXISCASE>& info) { return std::string(info.param.name); });

}  // namespace
