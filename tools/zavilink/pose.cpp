// zavilink's poses; see pose.h.
#include "pose.h"
#include <cmath>
#include <cstring>

namespace {

// Shifts the bytes in from at[7] down to at[0], so the little-endian value comes out right
// whatever the host's byte order; at must have 8 readable bytes.
double ReadDouble(const uint8_t* at)
{
    uint64_t bits = 0;
    for (int i = 7; i >= 0; i--)
        bits = bits << 8 | at[i];
    double value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace

// Writes *pose only when it returns DATAGRAM_POSE; on the other results the caller's pose is
// untouched.
DATAGRAM ParseDatagram(const uint8_t* data, size_t size, POSE* pose)
{
    if (size != POSE_DATAGRAM_SIZE)
        return DATAGRAM_OTHER;
    double values[6];
    for (int i = 0; i < 6; i++) {
        values[i] = ReadDouble(data + 8 * i);
        // Must come before the limits below: a NaN compares false with everything and would pass
        // them.
        if (!std::isfinite(values[i]))
            return DATAGRAM_BAD_POSE;
    }
    // Dropped rather than clamped: a yaw of a million is no turn to the
    // stop but a sender gone wrong, and the last good pose holds.
    if (std::fabs(values[3]) > POSE_MAX_YAW || std::fabs(values[4]) > POSE_MAX_PITCH ||
        std::fabs(values[5]) > POSE_MAX_ROLL)
        return DATAGRAM_BAD_POSE;
    *pose = POSE{values[0], values[1], values[2], values[3], values[4], values[5]};
    return DATAGRAM_POSE;
}

bool IsZeroPose(const POSE& pose)
{
    return pose.x == 0 && pose.y == 0 && pose.z == 0 && pose.yaw == 0 && pose.pitch == 0 && pose.roll == 0;
}

int16_t DegreesToUnits(double degrees)
{
    double units = std::round(degrees * (65536.0 / 360.0));
    if (!(units >= -32768))  // also catches NaN
        return -32768;
    // Clamped before the cast, since converting a double outside int16_t's range is undefined. 180
    // degrees gives 32768 and ends here; -180 gives -32768, which fits.
    if (units > 32767)
        return 32767;
    return (int16_t)units;
}

POSE AdjustPose(const POSE& pose, const LINKOPTIONS& options)
{
    double* angles[AXIS_COUNT];
    POSE adjusted = pose;
    angles[AXIS_YAW] = &adjusted.yaw;
    angles[AXIS_PITCH] = &adjusted.pitch;
    angles[AXIS_ROLL] = &adjusted.roll;
    for (int axis = 0; axis < AXIS_COUNT; axis++) {
        *angles[axis] *= options.scale[axis];
        if (options.invert[axis])
            *angles[axis] = -*angles[axis];
    }
    return adjusted;
}

// Scaling comes before the conversion, so the clamp acts on the scaled angle: yaw 100 at scale 2
// is 200 degrees, 36409 units, sent as 32767.
LINKFRAME MakePoseFrame(const POSE& pose, const LINKOPTIONS& options, uint16_t seq)
{
    POSE adjusted = AdjustPose(pose, options);
    LINKFRAME frame = {seq,
                       FRAME_HEAD_LIVE,
                       DegreesToUnits(adjusted.yaw),
                       DegreesToUnits(adjusted.pitch),
                       DegreesToUnits(adjusted.roll),
                       0,
                       0,
                       0};
    return frame;
}

int16_t StickToUnits(int16_t axis, int scale)
{
    double units = std::round(axis * (double)scale / 32767.0);
    // The stick's negative side reaches one step further: -32768 at scale 16384 gives
    // -16384.50002, which rounds to -16385 and is brought back to -16384.
    if (units > scale)
        units = scale;
    if (units < -scale)
        units = -scale;
    return (int16_t)units;
}

void PutPuck(LINKFRAME* frame, const PUCKSTATE& puck)
{
    // Clears only the puck's bit, so the head's live flag survives, and a reused frame keeps
    // nothing of an earlier puck.
    frame->flags = (uint8_t)(frame->flags & ~FRAME_PUCK_PRESENT);
    frame->puckPitch = frame->puckRoll = 0;
    frame->buttons = 0;
    if (!puck.present)
        return;
    frame->flags |= FRAME_PUCK_PRESENT;
    frame->puckPitch = puck.pitch;
    frame->puckRoll = puck.roll;
    frame->buttons = puck.buttons;
}
