// zavilink --show; see show.h.
#include "show.h"
#include "output.h"
#include <cstdio>
#include <cstring>
#include "bridge.h"
#include "os.h"
#include "standins.h"
#include "link.h"
#include "profiles.h"

namespace {

enum {
    AXES = 6,
    SLOTS = 32,
    WIDTH = 78,
    // The bars as GAMESIM /SHOW draws them: one cell per bit of the
    // magnitude, left of the centre for negative values, right of it for
    // positive ones; a value of more bits than there are cells ends in an
    // arrow.
    BAR_CENTRE = 38,
};

const std::chrono::milliseconds refreshInterval(50);  // 20 refreshes a second

unsigned BitLength(uint32_t value)
{
    unsigned n = 0;
    for (; value; value >>= 1)
        n++;
    return n;
}

// text written over line from column on, the line widened as needed.
void Put(std::string* line, size_t column, const std::string& text)
{
    if (line->size() < column + text.size())
        line->resize(column + text.size(), ' ');
    line->replace(column, text.size(), text);
}

std::string ScaleLine()
{
    static const char* const marks[] = {"1", "256", "64K"};
    static const int bits[] = {1, 9, 17};
    std::string line = "axis    value";
    Put(&line, BAR_CENTRE, "|");
    for (int i = 0; i < 3; i++) {
        std::string negative = std::string("-") + marks[i];
        Put(&line, BAR_CENTRE - bits[i] - negative.size() + 1, negative);
        Put(&line, BAR_CENTRE + bits[i], marks[i]);
    }
    return line;
}

std::string AxisLine(int axis, int32_t value)
{
    char text[32];
    snprintf(text, sizeof text, "%d %11ld", axis, (long)value);
    std::string line = text;
    Put(&line, BAR_CENTRE, "|");
    uint32_t magnitude = value < 0 ? 0u - (uint32_t)value : (uint32_t)value;
    int step = value < 0 ? -1 : 1;
    int n = (int)BitLength(magnitude);
    for (int i = 1; i <= n && i <= SHOW_BAR_CELLS; i++)
        Put(&line, BAR_CENTRE + step * i, i < SHOW_BAR_CELLS || n == SHOW_BAR_CELLS ? "#" : value < 0 ? "<" : ">");
    return line;
}

}  // namespace

bool StartShow(const SHOWOPTIONS& options, std::string* problem, std::string* warning)
{
    int started = StartBridgeRun(options.profile, options.haveIni ? options.ini.c_str() : nullptr, 0);
    if (started == BRIDGE_RUN_NO_INI)
        return *problem = "cannot open INI file " + options.ini, false;
    if (started == BRIDGE_RUN_INI_CUT)
        *warning = "a read error ended INI file " + options.ini + " early; the lines before it were used";
    return true;
}

std::vector<std::string> ShowReading(char profile, const STANDINREADING& reading)
{
    POLLRESULT result = ServeReading(reading);
    return DrawView(profile, reading, result, control.buttonmap);
}

std::vector<std::string> DrawView(char profile, const STANDINREADING& reading, const POLLRESULT& result,
                                  const uint8_t (*buttonmap)[2])
{
    std::vector<std::string> lines;
    char text[128];
    snprintf(text, sizeof text, "zavilink live view   profile %c   what the game receives", profile);
    lines.push_back(text);
    snprintf(text, sizeof text, "reading: head %d %d %d   puck %d %d buttons %d", reading.headyaw, reading.headpitch,
             reading.headroll, reading.puckpitch, reading.puckroll, reading.puckbuttons);
    lines.push_back(text);
    lines.push_back(ScaleLine());
    for (int axis = 0; axis < AXES; axis++)
        lines.push_back(AxisLine(axis, result.axes[axis]));
    // The slots whose bits are set, with their single-press code's name.
    snprintf(text, sizeof text, "buttonstate %08lx", (unsigned long)result.buttonstate);
    std::string down = text;
    for (int slot = 0; slot < SLOTS; slot++) {
        if (!(result.buttonstate >> slot & 1))
            continue;
        const char* name = FindButtonName(profile, buttonmap[slot][0]);
        snprintf(text, sizeof text, "  %d %s", slot, *name ? name : "-");
        down += text;
    }
    if (down.size() > WIDTH)
        down = down.substr(0, WIDTH - 3) + "...";
    lines.push_back(down);
    return lines;
}

std::string RedrawInPlace(const std::vector<std::string>& lines, size_t previousLines, size_t columns)
{
    std::string text;
    if (previousLines)
        text += "\r\x1b[" + std::to_string(previousLines) + "A";
    // A line that wrapped would take two rows, and the next drawing would
    // start a row too low.
    for (const std::string& line : lines)
        text += "\r" + CutToColumns(line, columns) + "\x1b[K\n";
    // A drawing with fewer lines than the last leaves none of its below.
    if (lines.size() < previousLines)
        text += "\x1b[J";
    return text;
}

// ---- on the link -----------------------------------------------------------

namespace {

// The driver's readings from the newest pose and the puck, as the frames
// carry them; all 0 before the first pose.
STANDINREADING CurrentReading(const LINK* link)
{
    STANDINREADING reading = {0, 0, 0, link->newest.puck.pitch, link->newest.puck.roll, link->newest.puck.buttons};
    if (link->newest.havePose) {
        POSE pose = AdjustPose(link->newest.pose, link->options);
        reading.headyaw = DegreesToUnits(pose.yaw);
        reading.headpitch = DegreesToUnits(pose.pitch);
        reading.headroll = DegreesToUnits(pose.roll);
    }
    return reading;
}

void Refresh(SHOWVIEW* view)
{
    LINK* link = view->link;
    // A console that has not taken the last picture yet skips this one.
    if (!link->console.status || OutputWaiting(link->console.status))
        return;
    std::vector<std::string> lines = ViewLines(view);
    *link->console.status << RedrawInPlace(lines, view->shownLines, (size_t)TerminalColumns()) << std::flush;
    view->shownLines = lines.size();
    if (OutputFailed(link->console.status))  // standard output is gone
        StopLink(link);
}

}  // namespace

std::vector<std::string> ViewLines(const SHOWVIEW* view)
{
    const LINK* link = view->link;
    std::vector<std::string> lines = ShowReading(link->options.show.profile, CurrentReading(link));
    if (!view->hintLine.empty())
        for (const std::string& part : FitColumns(view->hintLine))
            lines.push_back(part);
    lines.push_back(view->statusLine);
    return lines;
}

void StartShowView(SHOWVIEW* view, LINK* link)
{
    view->link = link;
    // Until the first status tick.
    LINKSTATUS status = {};
    view->statusLine = FormatStatus(status);
    link->riders.takeStatus = [view](const std::string& line, const std::string& hint) {
        view->statusLine = line;
        view->hintLine = hint;
    };
    link->riders.reportWritten = [view] { view->shownLines = 0; };
    view->timer.emplace(link->io);
    RunEvery(link, &*view->timer, refreshInterval, [view] { Refresh(view); });
}

bool ShowOutputWritten()
{
    return !standinWriteFailed;
}
