// zavilink's status line; see status.h.
#include "status.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include "os.h"
#include "link.h"
#include "output.h"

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

// ---- the link's status --------------------------------------------------

namespace {

using std::chrono::milliseconds;

// text, with blanks where a longer line written over stood before.
std::string Overwriting(std::string text, size_t previousLength)
{
    if (text.size() < previousLength)
        text.append(previousLength - text.size(), ' ');
    return text;
}

}  // namespace

LINEHEALTH LineHealth(const LINK* link)
{
    if (!link->connection.connected)
        return LINE_WAITING;
    LINKCLOCK::time_point now = LINKCLOCK::now();
    milliseconds otherVersionFor(OTHER_VERSION_MS);
    if (now - link->reports.otherVersionAt < otherVersionFor && now - link->reports.lastReport >= otherVersionFor)
        return LINE_OTHER_VERSION;
    if (Unacknowledged(&link->pace) > 0 && now - link->pace.waitingSince >= milliseconds(NOT_READING_MS))
        return LINE_NOT_READING;
    if (now - link->pace.lastHeldBack < std::chrono::seconds(1))
        return LINE_FULL;
    return LINE_CONNECTED;
}

std::string LinkHint(const LINK* link)
{
    LINKCLOCK::time_point now = LINKCLOCK::now();
    std::chrono::seconds after(HINT_SECONDS);
    const LINEDESCRIPTION& line = link->connection.line.description;
    LINEHEALTH health = LineHealth(link);
    if (health == LINE_WAITING)
        return now - link->connection.waitingFrom >= after ? line.waitingHint : "";
    if (health == LINE_OTHER_VERSION)
        return "ZAVISER answers in another version: use zavilink and ZAVISER of one release";
    if (now - link->reports.damagedAt < after && link->reports.damagedCount)
        return line.damageHint;
    if (SendersHeard(&link->senders) > 1)
        return "more than one sender: following " + FollowedSender(&link->senders) + ", ignoring the others";
    if (now - std::max(link->intake.datagramAt, link->intake.startedAt) >= after)
        return "no poses on UDP " + FormatHostPort(link->options.listen.host, ListenPort(link)) +
               ": opentrack's output must be UDP over network";
    if (link->newest.havePose && IsZeroPose(link->newest.pose) && now - link->newest.zeroSince >= after)
        return "every pose is exactly 0: is opentrack's input tracking (camera on, not paused)?";
    return "";
}

std::string StatusLine(const LINK* link, unsigned posesPerSecond, unsigned framesPerSecond)
{
    LINKSTATUS status;
    status.posesPerSecond = posesPerSecond;
    status.framesPerSecond = framesPerSecond;
    status.line = LineHealth(link);
    status.havePose = link->newest.havePose;
    status.lastPose = AdjustPose(link->newest.pose, link->options);
    status.ignored = link->totals.ignored;
    status.bad = link->totals.bad;
    status.zeros = ZerosFlagged(&link->newest, LINKCLOCK::now());
    status.label = link->connection.line.description.label;
    status.senders = SendersHeard(&link->senders);
    if (link->senders.following)
        status.followed = FollowedSender(&link->senders);
    status.part = link->riders.statusPart ? link->riders.statusPart() : "";
    return FormatStatus(status);
}

void ShowStatus(LINK* link)
{
    LINKCONSOLE* console = &link->console;
    // Rates over the last second: two status intervals.
    unsigned posesPerSecond = (unsigned)(link->totals.poses - console->posesBefore[0]);
    unsigned framesPerSecond = (unsigned)(link->totals.frames - console->framesBefore[0]);
    console->posesBefore[0] = console->posesBefore[1];
    console->posesBefore[1] = link->totals.poses;
    console->framesBefore[0] = console->framesBefore[1];
    console->framesBefore[1] = link->totals.frames;
    // Standard output is gone (a closed pipe, a full disk): the link ends.
    // While it still holds the last update (a console that stopped taking
    // output), this one is skipped.
    if (!console->status || OutputWaiting(console->status))
        return;
    if (OutputFailed(console->status)) {
        StopLink(link);
        return;
    }
    std::string line = StatusLine(link, posesPerSecond, framesPerSecond);
    std::string hint = LinkHint(link);
    if (link->riders.takeStatus) {  // the view draws it, and the hint above it
        link->riders.takeStatus(line, hint);
        return;
    }
    // A hint once each time it comes, on a line of its own above the
    // status line.
    if (hint != console->hintShown && !hint.empty()) {
        for (const std::string& part : FitColumns(hint)) {
            *console->status << '\r' << Overwriting(part, console->statusLength) << '\n';
            console->statusLength = 0;
        }
    }
    console->hintShown = hint;
    // Written over in place, it must not wrap in a narrower terminal.
    line = CutToColumns(line, (size_t)TerminalColumns());
    *console->status << '\r' << Overwriting(line, console->statusLength) << std::flush;
    console->statusLength = line.size();
    if (OutputFailed(console->status))
        StopLink(link);
}

std::string FormatTotals(LINK* link)
{
    LINKTOTALS& totals = link->totals;
    // Each part goes through a buffer its longest text fits in.
    char part[200];
    snprintf(part, sizeof part,
             "zavilink: %lu poses in, %lu ignored, %lu bad, %lu stale, %lu frames out, %lu connection(s) to ",
             totals.poses, totals.ignored, totals.bad, totals.stale, totals.frames, totals.connections);
    std::string line = part;
    line += link->connection.line.description.name;
    if (totals.echoes) {
        snprintf(part, sizeof part, ", %lu served, latency p50 %.2f ms p99 %.2f ms", totals.echoes,
                 Percentile(&totals.latencies, 0.50), Percentile(&totals.latencies, 0.99));
        line += part;
    }
    return line;
}
