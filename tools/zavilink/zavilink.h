// zavilink: carries head poses from a UDP pose sender (opentrack's "UDP
// over network" output) to the serial-fed DOS driver, through the TCP
// port of DOSBox's emulated null-modem line.
//
// This header holds the parts without any networking: the command line,
// the datagram format, the conversion to driver units, the status line
// and the latency figures. link.h runs them on sockets.
#ifndef ZAVI_ZAVILINK_H
#define ZAVI_ZAVILINK_H

#include <stddef.h>
#include <stdint.h>
#include <string>
#include <vector>
#include "gamepad.h"
#include "show.h"
#include "zaviframe.h"

enum { AXIS_YAW, AXIS_PITCH, AXIS_ROLL, AXIS_COUNT };

// The --rate range, frames per second.
enum { MIN_RATE = 4, MAX_RATE = 1000 };

struct HOSTPORT {
    std::string host;  // a numeric IPv4 or IPv6 address
    uint16_t port;
};

struct LINKOPTIONS {
    HOSTPORT listen = {"127.0.0.1", 4242};   // UDP, where poses arrive
    HOSTPORT dosbox = {"127.0.0.1", 7333};   // TCP, DOSBox's null-modem port
    // Most frames per second. Each pose is sent as soon as it arrives,
    // unless the previous frame left less than 1/rate ago; then the newest
    // pose goes out when that time is up. opentrack sends about 250 poses
    // a second, unevenly; a limit of 500 lets nearly every one go out at
    // once (a limit of 250 held back one in twenty and added 2 ms to the
    // median latency). What the line and the driver actually take is paced
    // by the driver's acknowledgements (link.h), whatever the rate. At
    // least 4 a second, so that the frames repeating the newest pose keep
    // it from counting as stale in the driver (after half a second).
    double rate = 500;
    double scale[AXIS_COUNT] = {1, 1, 1};
    bool invert[AXIS_COUNT] = {false, false, false};
    bool quiet = false;
    SHOWOPTIONS show;  // --show and its options
    PUCKOPTIONS puck;  // --puck and its options
};

enum { ARGS_RUN, ARGS_HELP, ARGS_BAD };

// Reads the command line (argv[0] is the program name). Returns ARGS_RUN
// with *options filled in, ARGS_HELP for --help, or ARGS_BAD with a
// one-line description of the problem in *problem.
int ParseArguments(int argc, const char* const* argv, LINKOPTIONS* options, std::string* problem);

// The usage text printed by --help.
const char* UsageText();

// The parts of text between separators; the whole text when it has none.
std::vector<std::string> Split(const std::string& text, char separator);

// HOST:PORT, or [HOST]:PORT for an IPv6 address; "localhost" stands for
// 127.0.0.1. Returns false, *result untouched, when it is not of that
// form, the address is not one Asio reads back as the same text, or the
// port is out of range (0 is allowed only when allowZero).
bool ParseHostPort(const std::string& text, bool allowZero, HOSTPORT* result);

// HOST:PORT, with the brackets an IPv6 address needs.
std::string FormatHostPort(const std::string& host, uint16_t port);

// One pose as the sender measured it.
struct POSE {
    double x, y, z;           // cm
    double yaw, pitch, roll;  // degrees
};

enum { POSE_DATAGRAM_SIZE = 48 };

// A datagram is a pose when it is exactly 48 bytes, six little-endian
// IEEE-754 doubles, all finite.
bool ParseDatagram(const uint8_t* data, size_t size, POSE* pose);

// Degrees to driver units: 65536 to a full turn, rounded to the nearest,
// clamped to -32768..32767 (180 degrees becomes 32767).
int16_t DegreesToUnits(double degrees);

// The pose with the scale and inversion of options applied to its angles.
POSE AdjustPose(const POSE& pose, const LINKOPTIONS& options);

// The frame carrying a pose after the scale and inversion of options: the
// head fields and the live flag; the puck is absent.
LINKFRAME MakePoseFrame(const POSE& pose, const LINKOPTIONS& options, uint16_t seq);

// How the line to the driver is doing.
enum LINESTATE {
    LINE_WAITING,      // no connection: trying again
    LINE_CONNECTED,    // frames go out and are acknowledged
    LINE_NOT_READING,  // connected, but frames sent long ago are still unacknowledged
    LINE_FULL,         // acknowledged, but too slowly for every pose to go out
};

// What the status line shows.
struct LINKSTATUS {
    unsigned posesPerSecond;
    unsigned framesPerSecond;
    LINESTATE line;
    bool havePose;
    POSE lastPose;  // after scale and inversion
    unsigned long ignored;
};

enum { STATUS_WIDTH_MAX = 120 };

// The one-line status, without line end: the angles as the frame carries
// them (clamped to -180..180 degrees); at most STATUS_WIDTH_MAX characters.
std::string FormatStatus(const LINKSTATUS& status);

// The value below which the given fraction (0..1) of the samples lie
// (nearest rank); 0 for no samples. Sorts samples.
double Percentile(std::vector<double>* samples, double fraction);

#endif
