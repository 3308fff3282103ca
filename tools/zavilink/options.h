// zavilink's settings, as its command line gives them (cli.h reads
// them): plain data, which every part below the command line uses.
#ifndef ZAVI_OPTIONS_H
#define ZAVI_OPTIONS_H

#include <stdint.h>
#include <string>
#include "zaviframe.h"

enum { AXIS_YAW, AXIS_PITCH, AXIS_ROLL, AXIS_COUNT };

// The --rate range, frames per second.
enum { MIN_RATE = 4, MAX_RATE = 1000 };

// --scale's factors lie from -SCALE_LIMIT to SCALE_LIMIT.
enum { SCALE_LIMIT = 1000 };

// --puck-scale's units lie from 1 to PUCK_SCALE_MAX, the largest a puck
// field carries.
enum { PUCK_BUTTONS = 3, PUCK_SCALE_DEFAULT = 16384, PUCK_SCALE_MAX = 32767 };

struct SHOWOPTIONS {
    bool on = false;
    char profile = 0;  // a profile's name (profiles.h): 'A'
    bool haveIni = false;
    std::string ini;
};

struct PUCKOPTIONS {
    bool gamepad = false;
    bool haveScale = false, haveButtons = false;
    int scale = PUCK_SCALE_DEFAULT;         // units at full deflection
    int buttons[PUCK_BUTTONS] = {0, 1, 2};  // buttons A, B and X (gamepad.h)
};

// --serial DEVICE [--baud N]: the frames go out on a serial port instead
// of to DOSBox.
struct SERIALOPTIONS {
    bool on = false;
    std::string device;              // as the system names it: /dev/ttyUSB0, COM3, \\.\COM10
    long baud = LINK_BAUD_RATES[0];  // the first rate is the default
    bool haveBaud = false;           // --baud given
    // The --rate given when the line carries fewer frames a second (rate
    // is lowered to what it carries); 0 when it was not lowered.
    double askedRate = 0;
};

struct HOSTPORT {
    std::string host;  // a numeric IPv4 or IPv6 address
    uint16_t port;
};

struct LINKOPTIONS {
    HOSTPORT listen = {"127.0.0.1", 4242};  // UDP, where poses arrive
    HOSTPORT dosbox = {"127.0.0.1", 7333};  // TCP, DOSBox's null-modem port
    // Most frames per second. Each pose is sent as soon as it arrives,
    // unless the previous frame left less than 1/rate ago; then the newest
    // pose goes out when that time is up. opentrack sends about 250 poses
    // a second, unevenly; a limit of 500 lets nearly every one go out at
    // once (a limit of 250 held back one in twenty and added 2 ms to the
    // median latency). What the line and the driver actually take is paced
    // by the driver's acknowledgements (link.h), whatever the rate. At
    // least 4 a second, so that the frames repeating the newest pose keep
    // it from counting as stale in the driver (after half a second). On a
    // serial line, at most what the line carries (line.h).
    double rate = 500;
    double scale[AXIS_COUNT] = {1, 1, 1};
    bool invert[AXIS_COUNT] = {false, false, false};
    bool quiet = false;
    SHOWOPTIONS show;      // --show and its options
    PUCKOPTIONS puck;      // --puck and its options
    SERIALOPTIONS serial;  // --serial and --baud
};

// HOST:PORT, with the brackets an IPv6 address needs.
inline std::string FormatHostPort(const std::string& host, uint16_t port)
{
    std::string text = host.find(':') == std::string::npos ? host : "[" + host + "]";
    return text + ":" + std::to_string(port);
}

#endif
