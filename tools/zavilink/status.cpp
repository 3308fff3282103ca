// zavilink's status line; see status.h.
#include "status.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// An angle as the frame carries it: -180 to 180 degrees, where
// DegreesToUnits clamps, so that the status line says what the driver gets
// and keeps its width whatever the sender sent.
double FrameAngle(double degrees)
{
    if (!(degrees >= -180))  // also catches NaN
        return -180;
    return degrees > 180 ? 180 : degrees;
}

// A serial port's name as the status line shows it: without a leading
// /dev/ or \\.\, at most STATUS_DEVICE_MAX characters, anything but
// printable ASCII as '?'.
std::string ShortDeviceName(const std::string& device)
{
    std::string name = device;
    for (const char* prefix : {"/dev/", "\\\\.\\"})
        if (name.compare(0, strlen(prefix), prefix) == 0 && name.size() > strlen(prefix))
            name = name.substr(strlen(prefix));
    if (name.size() > STATUS_DEVICE_MAX)
        name = name.substr(0, STATUS_DEVICE_MAX - 3) + "...";
    for (char& c : name)
        if (c < 0x20 || c > 0x7E)
            c = '?';
    return name;
}

} // namespace

std::string FormatStatus(const LINKSTATUS& status)
{
    // Each part goes through a buffer its longest text fits in.
    static const char* const lineStates[] = {"waiting", "connected", "not reading", "line full",
                                             "version mismatch"};
    char part[64];
    snprintf(part, sizeof part, "in %u/s  out %u/s  ", status.posesPerSecond, status.framesPerSecond);
    std::string line = part;
    if (status.serialDevice.empty()) {
        line += "DOSBox ";
        line += lineStates[status.line];
    } else {
        snprintf(part, sizeof part, " %ld %s", status.baud, status.line == LINE_CONNECTED ? "open" : lineStates[status.line]);
        line += "serial " + ShortDeviceName(status.serialDevice) + part;
    }
    if (status.havePose && status.zeroSeconds >= ZERO_STUCK_SECONDS) {
        // Not a head held still: nobody holds every angle at exactly 0.
        snprintf(part, sizeof part, "  every pose exactly 0 for %u s: is opentrack tracking?",
                 status.zeroSeconds < 99999 ? status.zeroSeconds : 99999);
        line += part;
    } else if (status.havePose) {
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
    size_t rank = (size_t)std::ceil(fraction * samples->size());
    return (*samples)[rank == 0 ? 0 : std::min(rank, samples->size()) - 1];
}
