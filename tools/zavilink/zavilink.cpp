// zavilink: the parts without networking; see zavilink.h.
#include "zavilink.h"
#include <asio/ip/address.hpp>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Turns the command line into a LINKOPTIONS, and the bytes of a pose datagram into the frame for
// the driver. ParseArguments works on a local copy and hands it over only when each option and
// their combination have passed. A datagram goes through ParseDatagram to an unscaled POSE, and
// MakePoseFrame then applies AdjustPose and DegreesToUnits. FormatStatus clamps angles to the same
// range as the frame, so the display and the frame agree at the limits. These names must stay in
// the order of the AXIS_ indexes, which also select the entries of scale and invert.
const char* const axisNames[AXIS_COUNT] = {"yaw", "pitch", "roll"};

// A whole decimal number from text, nothing else around it.
bool ReadWhole(const std::string& text, long low, long high, long* value)
{
    // Nine digits reach at most 999999999, which fits a 32-bit long, so the sum below cannot
    // overflow.
    if (text.empty() || text.size() > 9)
        return false;
    long n = 0;
    for (char c : text) {
        // Signs and spaces are refused here too, so "+80" is not a number.
        if (c < '0' || c > '9')
            return false;
        n = n * 10 + (c - '0');
    }
    if (n < low || n > high)
        return false;
    *value = n;
    return true;
}

// A finite decimal number, nothing else around it.
bool ReadNumber(const std::string& text, double* value)
{
    // strtod would skip leading white space by itself, so it has to be refused beforehand.
    if (text.empty() || text.size() > 32 || isspace((unsigned char)text[0]))
        return false;
    char* end = nullptr;
    double n = strtod(text.c_str(), &end);
    // The end pointer must sit on the terminator, which refuses "1x". The finite test refuses
    // "inf", "nan" and an overflow such as "1e999".
    if (*end != '\0' || !std::isfinite(n))
        return false;
    *value = n;
    return true;
}

} // namespace

// Empty parts are kept and there is at least one part: "1,,2" gives three, and an empty text gives
// one empty string. The callers rely on this to refuse stray commas.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

namespace {

// A numeric address that Asio reads back as exactly the text given.
// Anything else is refused: Asio reads no name and no leading zero
// ("127.0.0.099"), and a text it reads as another address, or not at
// all, would otherwise send the poses elsewhere than typed (an address
// Asio cannot read becomes 0.0.0.0 or ::). IPv6 addresses are taken in
// the form Asio writes: lowercase, the longest run of zeros as ::.
bool IsNumericAddress(const std::string& host)
{
    asio::error_code error;
    asio::ip::address address = asio::ip::make_address(host, error);
    return !error && address.to_string() == host;
}

// Assembles the value from little-endian bytes, the highest first, so the result does not depend
// on the host's byte order. 1.0 arrives as six zero bytes, then F0 3F. Copying the bits with
// memcpy avoids alignment and aliasing trouble.
double ReadDouble(const uint8_t* at)
{
    uint64_t bits = 0;
    for (int i = 7; i >= 0; i--)
        bits = bits << 8 | at[i];
    double value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace

const char* UsageText()
{
    // The limits and defaults are literal text here, and some recur in the messages of
    // ParseArguments; a change to MIN_RATE or MAX_RATE must be carried over to both.
    return "usage: zavilink [--listen HOST:PORT] [--dosbox HOST:PORT] [--rate HZ]\n"
           "                [--scale Y,P,R] [--invert AXES] [--quiet]\n"
           "                [--show --profile A|B [--ini FILE]]\n"
           "                [--puck gamepad [--puck-scale UNITS] [--puck-buttons B1,B2,B3]]\n"
           "Carries head poses from opentrack's \"UDP over network\" output into\n"
           "DOSBox's serial line, for the ZAVISER driver.\n"
           "  --listen HOST:PORT  where poses arrive (UDP), default 127.0.0.1:4242\n"
           "  --dosbox HOST:PORT  DOSBox's nullmodem port (TCP), default 127.0.0.1:7333\n"
           "  --rate HZ           most frames per second, 4 to 1000, default 500\n"
           "  --scale Y,P,R       factors for yaw, pitch and roll, default 1,1,1\n"
           "  --invert AXES       axes to turn around: yaw, pitch, roll, comma-separated\n"
           "  --quiet             no status line\n"
           "  --show              above the status line, what the game receives from the\n"
           "                      current pose and puck, through the bridge's own code\n"
           "  --profile A|B       for --show: A as ZAVIFENN, B as HASKZAVI\n"
           "  --ini FILE          for --show: the INI file the bridge reads\n"
           "  --puck gamepad      a game controller is the puck: left stick down/up is\n"
           "                      pitch, left/right is roll, buttons A, B, X are 1, 2, 3\n"
           "  --puck-scale UNITS  puck units at full deflection, 1 to 32767, default 16384\n"
           "  --puck-buttons B1,B2,B3  controller buttons for puck buttons 1, 2, 3\n";
}

bool ParseHostPort(const std::string& text, bool allowZero, HOSTPORT* result)
{
    // The last colon separates the port, because an IPv6 address has colons of its own:
    // "[::1]:4242" splits into "[::1]" and "4242".
    size_t colon = text.rfind(':');
    if (colon == std::string::npos)
        return false;
    std::string host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    else if (host.find(':') != std::string::npos)
        return false;  // an IPv6 address needs its brackets
    // Must happen before the numeric check, which accepts no names.
    if (host == "localhost")
        host = "127.0.0.1";
    long port;
    if (!IsNumericAddress(host) || !ReadWhole(text.substr(colon + 1), allowZero ? 0 : 1, 65535, &port))
        return false;
    // Written only after host and port have both passed, so a refused text leaves *result as it
    // was.
    result->host = host;
    result->port = (uint16_t)port;
    return true;
}

std::string FormatHostPort(const std::string& host, uint16_t port)
{
    // Puts back the brackets that ParseHostPort strips: "::1" with port 4242 becomes "[::1]:4242".
    std::string text = host.find(':') == std::string::npos ? host : "[" + host + "]";
    return text + ":" + std::to_string(port);
}

int ParseArguments(int argc, const char* const* argv, LINKOPTIONS* options, std::string* problem)
{
    // Options collect here and are copied out at the end, so *options is untouched on ARGS_BAD and
    // ARGS_HELP.
    LINKOPTIONS parsed;
    for (int i = 1; i < argc; i++) {
        std::string name = argv[i], value;
        size_t equals = name.find('=');
        // The name ends at the first equals sign, so "--ini=a=b" has the value "a=b".
        bool inlineValue = name.compare(0, 2, "--") == 0 && equals != std::string::npos;
        if (inlineValue) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
        }
        if (name == "--help" || name == "-h") {
            if (inlineValue)
                return *problem = "--help takes no value", ARGS_BAD;
            // Help wins over whatever follows it, but a bad option before it has already ended the
            // parse.
            return ARGS_HELP;
        }
        if (name == "--quiet") {
            if (inlineValue)
                return *problem = "--quiet takes no value", ARGS_BAD;
            parsed.quiet = true;
            continue;
        }
        if (name == "--show") {
            if (inlineValue)
                return *problem = "--show takes no value", ARGS_BAD;
            parsed.show.on = true;
            continue;
        }
        bool live = name == "--profile" || name == "--ini" || name == "--puck" ||
                    name == "--puck-scale" || name == "--puck-buttons";
        // Unknown names are refused before a value is fetched, so a mistyped last option is
        // reported as unknown and not as lacking a value.
        if (!live && name != "--listen" && name != "--dosbox" && name != "--rate" && name != "--scale" &&
            name != "--invert")
            return *problem = "unknown option " + name + " (see --help)", ARGS_BAD;
        // An inline value counts as given even when empty. Otherwise the next argument is consumed
        // whatever it looks like: in "--ini --show" the file name is "--show".
        if (!inlineValue) {
            if (i + 1 >= argc)
                return *problem = name + " needs a value", ARGS_BAD;
            value = argv[++i];
        }
        if (live) {
            // Both parsers share one convention: 0 means the option is not theirs, a negative
            // number means they refused it and the parse ends. The puck parser is asked only when
            // the show parser returned 0.
            int taken = ParseShowOption(name, value, &parsed.show, problem);
            if (taken == 0)
                taken = ParsePuckOption(name, value, &parsed.puck, problem);
            if (taken == 0)
                return *problem = "unknown option " + name + " (see --help)", ARGS_BAD;
            if (taken < 0)
                return ARGS_BAD;
        } else if (name == "--listen" || name == "--dosbox") {
            bool listen = name == "--listen";
            // Port 0 is accepted for listening only; a port to connect to must be at least 1.
            if (!ParseHostPort(value, listen, listen ? &parsed.listen : &parsed.dosbox))
                return *problem = name + " must be an IP address and port, HOST:PORT: " + value, ARGS_BAD;
        } else if (name == "--rate") {
            double rate;
            if (!ReadNumber(value, &rate) || rate < MIN_RATE || rate > MAX_RATE)
                return *problem = "--rate must be a number from 4 to 1000: " + value, ARGS_BAD;
            parsed.rate = rate;
        } else if (name == "--scale") {
            std::vector<std::string> parts = Split(value, ',');
            bool good = parts.size() == AXIS_COUNT;
            // The loop condition tests good first, so parts is indexed only when it has exactly
            // three entries, and the first bad number ends the loop.
            for (int axis = 0; good && axis < AXIS_COUNT; axis++)
                good = ReadNumber(parts[axis], &parsed.scale[axis]) && std::fabs(parsed.scale[axis]) <= 1000;
            if (!good)
                return *problem = "--scale must be three numbers Y,P,R from -1000 to 1000: " + value, ARGS_BAD;
        } else {
            for (const std::string& part : Split(value, ',')) {
                int axis = 0;
                while (axis < AXIS_COUNT && part != axisNames[axis])
                    axis++;
                if (axis == AXIS_COUNT)
                    return *problem = "--invert takes yaw, pitch and roll, comma-separated: " + value, ARGS_BAD;
                // Sets the flag and does not toggle it, so "yaw,yaw" still inverts yaw once.
                parsed.invert[axis] = true;
            }
        }
    }
    // Rules between options can be checked only after the loop, since they may come in any order:
    // "--ini x.ini" is valid before "--show". If the show check fails, the puck check is not run
    // and the first message stands.
    if (!CheckShowOptions(parsed.show, parsed.quiet, problem) || !CheckPuckOptions(parsed.puck, problem))
        return ARGS_BAD;
    *options = parsed;
    return ARGS_RUN;
}

bool ParseDatagram(const uint8_t* data, size_t size, POSE* pose)
{
    // The loop below reads six 8-byte values, 48 bytes, without further bounds checks, so the
    // exact size is settled first.
    if (size != POSE_DATAGRAM_SIZE)
        return false;
    double values[6];
    for (int i = 0; i < 6; i++) {
        values[i] = ReadDouble(data + 8 * i);
        // One NaN or infinity rejects the whole datagram, and *pose keeps its previous content.
        if (!std::isfinite(values[i]))
            return false;
    }
    *pose = POSE{values[0], values[1], values[2], values[3], values[4], values[5]};
    return true;
}

int16_t DegreesToUnits(double degrees)
{
    // A full turn is 65536 units, so 90 degrees give 16384. 180 degrees would be 32768, one more
    // than fits, and become 32767. Angles outside the range clamp and do not wrap: 190 gives 32767
    // as well.
    double units = std::round(degrees * (65536.0 / 360.0));
    // Both limits must be tested before the cast, because converting an out-of-range double to an
    // integer is undefined.
    if (!(units >= -32768))  // also catches NaN
        return -32768;
    if (units > 32767)
        return 32767;
    return (int16_t)units;
}

POSE AdjustPose(const POSE& pose, const LINKOPTIONS& options)
{
    double* angles[AXIS_COUNT];
    POSE adjusted = pose;
    // The pointers lead into the copy, so the caller's pose is unchanged and the loop can treat
    // the three angles by index. The other values of the pose pass through as they are.
    angles[AXIS_YAW] = &adjusted.yaw;
    angles[AXIS_PITCH] = &adjusted.pitch;
    angles[AXIS_ROLL] = &adjusted.roll;
    for (int axis = 0; axis < AXIS_COUNT; axis++) {
        *angles[axis] *= options.scale[axis];
        // Inversion comes on top of the factor: a yaw of 10 with scale 2 becomes -20, while a
        // negative scale and inversion cancel out.
        if (options.invert[axis])
            *angles[axis] = -*angles[axis];
    }
    return adjusted;
}

LINKFRAME MakePoseFrame(const POSE& pose, const LINKOPTIONS& options, uint16_t seq)
{
    POSE adjusted = AdjustPose(pose, options);
    // Each angle is scaled, inverted and then clamped to units. The three values after the angles
    // stay 0, since a pose supplies nothing for them.
    LINKFRAME frame = {seq, FRAME_HEAD_LIVE, DegreesToUnits(adjusted.yaw), DegreesToUnits(adjusted.pitch),
                       DegreesToUnits(adjusted.roll), 0, 0, 0};
    return frame;
}

namespace {

// An angle as the frame carries it: -180 to 180 degrees, where
// DegreesToUnits clamps, so that the status line says what the driver gets
// and keeps its width whatever the sender sent.
double FrameAngle(double degrees)
{
    // NaN becomes -180, matching the -32768 that DegreesToUnits gives for it.
    if (!(degrees >= -180))  // also catches NaN
        return -180;
    return degrees > 180 ? 180 : degrees;
}

} // namespace

std::string FormatStatus(const LINKSTATUS& status)
{
    // Each part goes through a buffer its longest text fits in.
    static const char* const lineStates[] = {"waiting", "connected", "not reading", "line full"};
    char part[64];
    // lineStates is indexed by LINESTATE, so its texts must keep the order of that enum. With
    // 32-bit counters at full length and "not reading", this part takes 53 characters.
    snprintf(part, sizeof part, "in %u/s  out %u/s  DOSBox %s", status.posesPerSecond, status.framesPerSecond,
             lineStates[status.line]);
    std::string line = part;
    if (status.havePose) {
        // The clamp bounds the length: with three times "-180.0" this part is 37 characters,
        // whereas an unclamped 1e308 would print over 300 digits.
        snprintf(part, sizeof part, "  yaw %.1f pitch %.1f roll %.1f", FrameAngle(status.lastPose.yaw),
                 FrameAngle(status.lastPose.pitch), FrameAngle(status.lastPose.roll));
        line += part;
    } else {
        line += "  no pose yet";
    }
    if (status.ignored)
        line += "  ignored " + std::to_string(status.ignored);
    return line;
}

double Percentile(std::vector<double>* samples, double fraction)
{
    if (samples->empty())
        return 0;
    std::sort(samples->begin(), samples->end());
    // Nearest rank, counted from 1: for four samples and 0.5 the rank is 2, which is index 1 after
    // sorting.
    size_t rank = (size_t)std::ceil(fraction * samples->size());
    // A fraction of 0 gives rank 0 and takes the smallest sample; a rank above the count is cut to
    // the largest one.
    return (*samples)[rank == 0 ? 0 : std::min(rank, samples->size()) - 1];
}
