// zavilink's poses: the datagram a pose sender sends (opentrack's "UDP
// over network" output), its conversion to driver units, and the frames
// that carry the head pose and the puck to the serial-fed DOS driver.
#ifndef ZAVI_POSE_H
#define ZAVI_POSE_H

#include <stddef.h>
#include <stdint.h>
#include "options.h"
#include "zaviframe.h"

// One pose as the sender measured it.
struct POSE {
    double x, y, z;           // cm
    double yaw, pitch, roll;  // degrees
};

enum { POSE_DATAGRAM_SIZE = 48 };

// The most a tracker sends of each angle, in degrees, either way: a turn
// and a roll go round to 180, a head pitches no further than straight up
// or down.
const double POSE_MAX_YAW = 180, POSE_MAX_PITCH = 90, POSE_MAX_ROLL = 180;

// What a datagram is.
enum DATAGRAM {
    DATAGRAM_OTHER,     // not 48 bytes: no pose
    DATAGRAM_POSE,      // a pose: *pose is it
    DATAGRAM_BAD_POSE,  // a pose's size, but no pose a tracker sends: a value that is
                        // NaN or infinite, an angle past its most
};

// A datagram is a pose when it is exactly 48 bytes, six little-endian
// IEEE-754 doubles, all finite, the angles within their most.
DATAGRAM ParseDatagram(const uint8_t* data, size_t size, POSE* pose);

// Whether every value of the pose is exactly 0: a sender that tracks
// nothing may send such poses; nobody holds a head that still.
bool IsZeroPose(const POSE& pose);

// Degrees to driver units: 65536 to a full turn, rounded to the nearest,
// clamped to -32768..32767 (180 degrees becomes 32767).
int16_t DegreesToUnits(double degrees);

// The pose with the scale and inversion of options applied to its angles.
POSE AdjustPose(const POSE& pose, const LINKOPTIONS& options);

// The frame carrying a pose after the scale and inversion of options: the
// head fields and the live flag; the puck is absent.
LINKFRAME MakePoseFrame(const POSE& pose, const LINKOPTIONS& options, uint16_t seq);

// What the frames carry for the puck.
struct PUCKSTATE {
    bool present = false;  // a controller is attached
    int16_t pitch = 0, roll = 0;
    uint8_t buttons = 0;  // bit 0..2: puck buttons 1..3
};

// A stick axis (-32768..32767) in puck units: full deflection either way
// is +-scale, rounded to the nearest.
int16_t StickToUnits(int16_t axis, int scale);

// Puts the puck into a frame: its fields and the present flag while a
// controller is attached; fields 0 and the flag clear without one.
void PutPuck(LINKFRAME* frame, const PUCKSTATE& puck);

#endif
