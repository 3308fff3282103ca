// zavilink's status line; see status.h.
#include "status.h"
#include <algorithm>
#include <cmath>
#include <cstdio>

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

} // namespace

std::string FormatStatus(const LINKSTATUS& status)
{
    // Each part goes through a buffer its longest text fits in.
    static const char* const lineStates[] = {"waiting", "connected", "not reading", "line full"};
    char part[64];
    snprintf(part, sizeof part, "in %u/s  out %u/s  DOSBox %s", status.posesPerSecond, status.framesPerSecond,
             lineStates[status.line]);
    std::string line = part;
    if (status.havePose) {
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
