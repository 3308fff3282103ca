// zavilink's status line; see status.h.
#include "status.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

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

// Anything but printable ASCII as '?'.
std::string Printable(std::string text)
{
    for (char& c : text)
        if (c < 0x20 || c > 0x7E)
            c = '?';
    return text;
}

// A line's port name as the status line shows it: at most `most`
// characters (the first ones and "...").
std::string ShortPortName(const std::string& port, size_t most)
{
    return port.size() > most ? port.substr(0, most - 3) + "..." : port;
}

// The line by its label, then its health.
std::string LineField(const LINKSTATUS& status, size_t portMost)
{
    static const char* const healthWords[] = {"waiting", "connected", "not reading", "line full", "version mismatch"};
    const LINELABEL& label = status.label;
    std::string field;
    for (const std::string& part :
         {label.kind, ShortPortName(label.port, portMost), label.detail,
          std::string(status.line == LINE_CONNECTED ? label.openWord : healthWords[status.line])}) {
        if (part.empty())
            continue;
        if (!field.empty())
            field += ' ';
        field += part;
    }
    return Printable(field);
}

std::string PoseField(const LINKSTATUS& status)
{
    if (!status.havePose)
        return "no pose yet";
    if (status.zeros)  // not a head held still: nobody holds every angle at exactly 0
        return "zeros";
    char part[64];
    snprintf(part, sizeof part, "yaw %.1f pitch %.1f roll %.1f", FrameAngle(status.lastPose.yaw),
             FrameAngle(status.lastPose.pitch), FrameAngle(status.lastPose.roll));
    return part;
}

std::string Joined(const std::vector<std::string>& fields)
{
    std::string line;
    for (const std::string& field : fields) {
        if (field.empty())
            continue;
        if (!line.empty())
            line += "  ";
        line += field;
    }
    return line;
}

}  // namespace

std::string FormatStatus(const LINKSTATUS& status)
{
    // Each part goes through a buffer its longest text fits in.
    char part[64];
    snprintf(part, sizeof part, "in %u/s  out %u/s", status.posesPerSecond, status.framesPerSecond);
    enum { RATES, LINE, POSE, SENDERS, IGNORED, BAD, PART, FIELDS };
    std::vector<std::string> fields(FIELDS);
    fields[RATES] = part;
    fields[LINE] = LineField(status, STATUS_PORT_MAX);
    fields[POSE] = PoseField(status);
    std::string senders = status.senders > 1 ? std::to_string(status.senders) + " senders" : "";
    if (!senders.empty())
        fields[SENDERS] = senders + ", following " + Printable(status.followed);
    if (status.ignored)
        fields[IGNORED] = "ignored " + std::to_string(status.ignored);
    if (status.bad)
        fields[BAD] = "bad " + std::to_string(status.bad);
    fields[PART] = Printable(status.part);
    // What does not fit goes, least useful first; the senders keep their
    // count, and the line's port name is cut last.
    const std::function<void()> shorten[] = {
        [&] { fields[PART].clear(); },      [&] { fields[IGNORED].clear(); }, [&] { fields[RATES].clear(); },
        [&] { fields[SENDERS] = senders; }, [&] { fields[BAD].clear(); },
    };
    for (const std::function<void()>& step : shorten) {
        if (Joined(fields).size() <= STATUS_WIDTH_MAX)
            break;
        step();
    }
    for (size_t most = STATUS_PORT_MAX; Joined(fields).size() > STATUS_WIDTH_MAX && most > 4; most--)
        fields[LINE] = LineField(status, most);
    std::string line = Joined(fields);
    if (line.size() > STATUS_WIDTH_MAX)
        line.resize(STATUS_WIDTH_MAX);
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

std::vector<std::string> FitColumns(const std::string& text, size_t width)
{
    std::vector<std::string> lines;
    size_t at = 0;
    do {
        size_t end = text.size();
        if (end - at > width) {
            size_t blank = text.rfind(' ', at + width);
            end = blank != std::string::npos && blank > at ? blank : at + width;
        }
        size_t cut = end;
        while (cut > at && text[cut - 1] == ' ')
            cut--;
        lines.push_back(text.substr(at, cut - at));
        at = end;
        while (at < text.size() && text[at] == ' ')
            at++;
    } while (at < text.size());
    return lines;
}

std::string FitLines(const std::string& text)
{
    std::vector<std::string> lines = FitColumns(text);
    std::string joined = lines[0];
    for (size_t i = 1; i < lines.size(); i++)
        joined += "\n" + lines[i];
    return joined;
}

std::string CutToColumns(const std::string& line, size_t columns)
{
    return columns > 1 && line.size() >= columns ? line.substr(0, columns - 1) : line;
}

double Percentile(std::vector<double>* samples, double fraction)
{
    if (samples->empty())
        return 0;
    std::sort(samples->begin(), samples->end());
    size_t rank = (size_t)std::ceil(fraction * samples->size());
    return (*samples)[rank == 0 ? 0 : std::min(rank, samples->size()) - 1];
}
