// zavitune's chart: the readings, the axes and the button slots of a run,
// poll by poll, as a self-contained SVG image.
#include "chart.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "bridge.h"
#include "parseini.h"
#include "profiles.h"

namespace {

// Text for XML character data and attribute values. Bytes outside
// printable ASCII become '?', so that the chart is well-formed whatever a
// file name holds.
std::string Escape(const std::string& text)
{
    // Works byte by byte: each byte of a multi-byte UTF-8 letter, and each tab or line end,
    // becomes its own '?'. Text must pass through here once only, since a second pass would turn
    // the "&" of "&lt;" into "&amp;".
    std::string out;
    for (unsigned char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += (c >= 0x20 && c < 0x7F) ? (char)c : '?';
            break;
        }
    }
    return out;
}

// Character references, to be joined to text after Escape has run. Escape would turn their "&"
// into "&amp;", and the reader would then see the code in place of the sign.
const char PLUSMINUS[] = "&#177;";
const char ARROW[] = "&#8594;";

std::string Num(double v)
{
    // One decimal, a tenth of a pixel, is enough for each coordinate in the image.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", v);
    return buffer;
}

// The smallest of 1, 1.5, 2, 2.5, 3, 4, 5, 6, 8 times a power of ten that
// is at least m (m > 10), for a panel's scale.
int64_t NiceScale(int64_t m)
{
    if (m <= 10)
        return 10;
    // The loop leaves power below m and ten times power at least m. For m = 2100 power is 1000;
    // 1000, 1500 and 2000 are too small, so the result is 2500. As m is above 10 here, power is at
    // least 10 and the division by 10 leaves no remainder.
    int64_t power = 1;
    while (power * 10 < m)
        power *= 10;
    static const int tenths[] = {10, 15, 20, 25, 30, 40, 50, 60, 80, 100};
    for (int t : tenths)
        if (t * power / 10 >= m)
            return t * power / 10;
    return 10 * power;
}

// The poll step between labelled ticks: 1, 2, 5, 10, 20, 50 ... so that
// there are about ten of them.
size_t TickStep(size_t polls)
{
    // The integer quotient is the number of multiples of the step that fit in the run, so at most
    // ten ticks come out. For 250 polls, 20 would give 12 ticks and is passed over; 50 gives 5 and
    // is taken.
    size_t step = 1;
    for (;;) {
        for (size_t f : {1, 2, 5}) {
            if (polls / (step * f) <= 10)
                return step * f;
        }
        step *= 10;
    }
}

const int WIDTH = 1000;
const int LEFT = 280;  // room for the labels
const int RIGHT = 24;
// 696 pixels. This is also the number of columns a summarised run is kept in, so changing the
// margins changes how polls are grouped, not just where they are drawn.
const int PLOT_WIDTH = WIDTH - LEFT - RIGHT;
const int PANEL_HEIGHT = 84;
const int PANEL_GAP = 26;
const int STRIP_HEIGHT = 16;
const int STRIP_GAP = 7;

const char READING_COLOUR[] = "#1f5fa8";
const char AXIS_COLOUR[] = "#c2451b";
const char BAND_COLOUR[] = "#f5cf5c";
const char DOWN_COLOUR[] = "#2e9e48";

// More polls than pixel columns: each column shows what its polls span
// (lowest to highest, any button down), so that neither the chart nor
// the work grows with the trace.
bool SummarisedRun(size_t polls)
{
    // A run of exactly PLOT_WIDTH polls still has a column for each poll; one poll more and it is
    // summarised. StartChart, AddToChart and the drawing code all ask here, so they agree on what
    // an index into columns means.
    return polls > (size_t)PLOT_WIDTH;
}

// The first poll of column x (from 0) of a summarised run; a column ends
// where the next one starts.
size_t ColumnStart(size_t polls, size_t x)
{
    // With 1000 polls, columns 2 and 3 start at polls 2 and 4, so column 2 holds polls 2 and 3. A
    // summarised run has more polls than columns, so no column is left without a poll.
    return x * polls / PLOT_WIDTH;
}

// The drawing in progress. The body collects in svg while y moves down the page: Heading,
// PollTicks, Panel, Strip and PuckButtons draw at y and then advance it, while Text, Swatch,
// VerticalGrid, Envelope and Runs leave it alone. The chart data is only pointed to, so the run
// must outlive this object.
struct CHART {
    std::ostringstream svg;
    const CHARTDATA* data;
    size_t polls;
    double y;  // top of the next thing to draw

    bool Summarised() const
    {
        return SummarisedRun(polls);
    }

    // Left edge and width of poll p's cell (p from 0); values are drawn at
    // the cell's centre, so a run of one poll has a place too.
    double CellWidth() const
    {
        // A run without polls counts as one cell here, which avoids a division by zero. With 100
        // polls a cell is 6.96 pixels wide.
        return (double)PLOT_WIDTH / (double)(polls ? polls : 1);
    }
    double CellLeft(size_t p) const
    {
        return LEFT + CellWidth() * (double)p;
    }
    double CellCentre(size_t p) const
    {
        return CellLeft(p) + CellWidth() / 2;
    }
};

// Writes its text and style into the SVG as they are, so the caller must have escaped whatever
// came from outside. y is the baseline of the text, not its top.
void Text(CHART& c, double x, double y, const std::string& escaped, const char* style, const char* anchor = "start")
{
    c.svg << "<text x=\"" << Num(x) << "\" y=\"" << Num(y) << "\" text-anchor=\"" << anchor << "\" " << style << ">"
          << escaped << "</text>\n";
}

// These are whole attributes, which Text puts inside the tag unchanged.
const char TITLE_STYLE[] = "font-size=\"18\" font-weight=\"bold\"";
const char HEADING_STYLE[] = "font-size=\"14\" font-weight=\"bold\"";
const char LABEL_STYLE[] = "font-size=\"12\" font-weight=\"bold\"";
const char NOTE_STYLE[] = "font-size=\"11\" fill=\"#555555\"";
const char TICK_STYLE[] = "font-size=\"10\" fill=\"#555555\"";

void VerticalGrid(CHART& c, double top, double height)
{
    if (c.polls == 0)
        return;
    // Takes the same step as PollTicks, so that each line stands above its label. Polls are
    // numbered from 1 on the chart and cells from 0, hence the poll - 1 below.
    size_t step = TickStep(c.polls);
    for (size_t poll = step; poll <= c.polls; poll += step) {
        double x = c.CellCentre(poll - 1);
        c.svg << "<line x1=\"" << Num(x) << "\" y1=\"" << Num(top) << "\" x2=\"" << Num(x) << "\" y2=\""
              << Num(top + height) << "\" stroke=\"#e2e2e2\"/>\n";
    }
}

void PollTicks(CHART& c)
{
    // Without polls there is nothing to label, and y stays where it is.
    if (c.polls == 0)
        return;
    size_t step = TickStep(c.polls);
    double y = c.y + 12;
    Text(c, LEFT - 8, y, "poll", TICK_STYLE, "end");
    Text(c, c.CellCentre(0), y, "1", TICK_STYLE, "middle");
    for (size_t poll = step; poll <= c.polls; poll += step) {
        // Poll 1 has its label already. The step is 1 for runs of up to ten polls, and the loop
        // would then write that label a second time.
        if (poll == 1)
            continue;
        Text(c, c.CellCentre(poll - 1), y, std::to_string(poll), TICK_STYLE, "middle");
    }
    c.y += 18;
}

void Heading(CHART& c, const std::string& escaped)
{
    c.y += 8;
    Text(c, 12, c.y + 14, escaped, HEADING_STYLE);
    c.y += 24;
}

// A long series as one shape: across the columns along the highest value
// of each, and back along the lowest.
template <typename TOY> void Envelope(CHART& c, int series, TOY Y, const char* colour)
{
    // Only for a summarised run: both loops index PLOT_WIDTH columns without looking at the
    // vector's size, and StartChart makes that many only then.
    const std::vector<CHARTCOLUMN>& columns = c.data->columns;
    // The outline is stroked as well as filled. Where the lowest and highest values are equal the
    // shape has no area, and the stroke alone keeps the line visible.
    c.svg << "<polygon fill=\"" << colour << "\" stroke=\"" << colour
          << "\" stroke-width=\"1\" stroke-linejoin=\"round\" points=\"";
    for (int x = 0; x < PLOT_WIDTH; x++)
        c.svg << (x ? " " : "") << Num(LEFT + x + 0.5) << "," << Num(Y(columns[x].high[series]));
    for (int x = PLOT_WIDTH - 1; x >= 0; x--)
        c.svg << " " << Num(LEFT + x + 0.5) << "," << Num(Y(columns[x].low[series]));
    c.svg << "\"/>\n";
}

// Bars where Down(i) holds for a run of columns (polls), height high
// from y; returns whether it ever held. In a long trace a column is down
// when any of its polls is.
template <typename DOWN> bool Runs(CHART& c, double y, int height, const char* colour, DOWN Down)
{
    // The index i counts columns. In a summarised run a column is one pixel wide; otherwise it is
    // a poll's cell, so left and width are worked out in two ways.
    bool summarised = c.Summarised();
    size_t count = c.data->columns.size();
    bool everDown = false;
    for (size_t i = 0; i < count;) {
        if (!Down(i)) {
            i++;
            continue;
        }
        // Neighbouring columns that are down become one rectangle. In a run of 100 polls, cells 10
        // to 12 give a bar from x = 349.6, 20.9 wide. Down(first) has just held, so the inner loop
        // moves i on by at least one.
        size_t first = i;
        while (i < count && Down(i))
            i++;
        everDown = true;
        double left = summarised ? LEFT + (double)first : c.CellLeft(first);
        double width = summarised ? (double)(i - first) : c.CellWidth() * (double)(i - first);
        c.svg << "<rect x=\"" << Num(left) << "\" y=\"" << Num(y) << "\" width=\"" << Num(width) << "\" height=\""
              << height << "\" fill=\"" << colour << "\"/>\n";
    }
    return everDown;
}

// One panel: a series over the polls around a zero line, with the dead
// band -band..band shaded when band is not negative.
void Panel(CHART& c, const std::string& id, const std::string& title, const std::vector<std::string>& notes, int series,
           int band, const char* colour)
{
    const std::vector<CHARTCOLUMN>& columns = c.data->columns;
    double top = c.y;
    // Starts from the dead band, so that the band fits in the panel even when the readings are
    // much smaller. The values are widened to 64 bits before the sign is changed, because the
    // lowest 32-bit value has no positive counterpart in 32 bits.
    int64_t largest = band > 0 ? band : 0;
    for (const CHARTCOLUMN& column : columns) {
        for (int64_t v : {(int64_t)column.low[series], (int64_t)column.high[series]})
            largest = std::max(largest, v < 0 ? -v : v);
    }
    // A twentieth is added so that the peak stays off the edge: a largest value of 2000 asks for
    // 2100 and gets a scale of 2500. A reading equal to the scale lies 4 pixels inside the frame;
    // with this scale, 2000 lies 30.4 pixels above the zero line.
    int64_t scale = NiceScale(largest + largest / 20);
    double half = PANEL_HEIGHT / 2.0, zero = top + half, reach = half - 4;
    auto Y = [&](double v) { return zero - v / (double)scale * reach; };

    Text(c, 12, top + 14, Escape(title), LABEL_STYLE);
    // Notes go out unescaped, unlike the title, because they carry references such as the
    // plus-minus sign. A caller must therefore write "&lt;" itself.
    for (size_t i = 0; i < notes.size(); i++)
        Text(c, 12, top + 30 + 14 * (double)i, notes[i], NOTE_STYLE);
    Text(c, LEFT - 6, top + 10, "+" + std::to_string(scale), TICK_STYLE, "end");
    Text(c, LEFT - 6, zero + 4, "0", TICK_STYLE, "end");
    Text(c, LEFT - 6, top + PANEL_HEIGHT, "-" + std::to_string(scale), TICK_STYLE, "end");

    // SVG paints in document order: frame, dead band, grid, zero line and then the series, so that
    // each lies over the ones before it. The frame is filled and would hide whatever was written
    // earlier.
    c.svg << "<rect x=\"" << LEFT << "\" y=\"" << Num(top) << "\" width=\"" << PLOT_WIDTH << "\" height=\""
          << PANEL_HEIGHT << "\" fill=\"#fbfbfb\" stroke=\"#b0b0b0\"/>\n";
    if (band >= 0) {
        // y grows downwards, so the upper edge is at +band and the height is Y(-band) less
        // Y(band). A band of 100 on a scale of 150 is 50.7 pixels high.
        double bandTop = Y(band), bandHeight = Y(-band) - Y(band);
        c.svg << "<rect id=\"deadband-" << id << "\" x=\"" << LEFT << "\" y=\"" << Num(bandTop) << "\" width=\""
              << PLOT_WIDTH << "\" height=\"" << Num(bandHeight) << "\" fill=\"" << BAND_COLOUR
              << "\" fill-opacity=\"0.45\">"
              << "<title>dead band " << PLUSMINUS << band << "</title></rect>\n";
    }
    VerticalGrid(c, top, PANEL_HEIGHT);
    c.svg << "<line x1=\"" << LEFT << "\" y1=\"" << Num(zero) << "\" x2=\"" << LEFT + PLOT_WIDTH << "\" y2=\""
          << Num(zero) << "\" stroke=\"#888888\" stroke-dasharray=\"4 3\"/>\n";

    c.svg << "<g id=\"" << id << "\"><title>" << Escape(title) << "</title>\n";
    if (c.Summarised()) {
        Envelope(c, series, Y, colour);
    } else if (!columns.empty()) {
        // A column per poll: its lowest value is the poll's.
        c.svg << "<polyline fill=\"none\" stroke=\"" << colour
              << "\" stroke-width=\"1.6\" stroke-linejoin=\"round\" points=\"";
        for (size_t p = 0; p < columns.size(); p++)
            c.svg << (p ? " " : "") << Num(c.CellCentre(p)) << "," << Num(Y(columns[p].low[series]));
        c.svg << "\"/>\n";
        // Dots show the individual polls while there is room for them.
        if (columns.size() <= 80) {
            // In a run of a single poll the dot is the only mark, since a polyline of one point
            // draws no line.
            for (size_t p = 0; p < columns.size(); p++)
                c.svg << "<circle cx=\"" << Num(c.CellCentre(p)) << "\" cy=\"" << Num(Y(columns[p].low[series]))
                      << "\" r=\"2.2\" fill=\"" << colour << "\"/>\n";
        }
    }
    c.svg << "</g>\n";
    c.y += PANEL_HEIGHT + PANEL_GAP;
}

// The game function a single-press code stands for, as the profile's
// table names it.
std::string CodeText(uint8_t code)
{
    // An empty name leaves the bare number. The result is not escaped; Strip does that.
    std::string text = std::to_string(code);
    const char* name = ButtonName(profile.buttonnames, code);
    if (*name)
        text += std::string(" ") + name;
    return text;
}

// One strip for a button slot: where its bit is down.
void Strip(CHART& c, const RUN& run, int slot, const std::string& meaning, int combination)
{
    double top = c.y;
    uint32_t bit = 1u << slot;
    // The slots take two bytes each from offset 32 of the block, so slot 3 reads byte 38.
    uint8_t code = run.block[32 + 2 * slot];  // buttonmap[slot][0]

    // The first reason that applies is kept, so a puck that is off hides a binding below 0. Slots
    // with combination 0 do not depend on the puck buttons and skip both of those tests. The
    // reason is shown only if the slot was never down.
    std::string reason;
    if (combination > 0 && config.puck != 1)
        reason = "puck off";
    else if (combination > 0 && config.buttons[combination] < 0)
        reason = "test off: binding below 0";
    else if (slot == 8 && config.headset != 1)
        reason = "headset off";

    Text(c, 12, top + 12, Escape("slot " + std::to_string(slot) + "  " + meaning), LABEL_STYLE);
    Text(c, LEFT - 8, top + 12, std::string(ARROW) + " " + Escape(CodeText(code)), NOTE_STYLE, "end");

    c.svg << "<g id=\"slot" << slot << "\"><title>"
          << Escape("slot " + std::to_string(slot) + " (" + meaning + "), single press " + CodeText(code))
          << "</title>\n";
    c.svg << "<rect x=\"" << LEFT << "\" y=\"" << Num(top) << "\" width=\"" << PLOT_WIDTH << "\" height=\""
          << STRIP_HEIGHT << "\" fill=\"#ececec\"/>\n";
    bool everDown = Runs(c, top, STRIP_HEIGHT, DOWN_COLOUR,
                         [&](size_t i) { return (run.chart.columns[i].buttonstate & bit) != 0; });
    if (!everDown) {
        std::string text = "never down";
        if (!reason.empty())
            text += " (" + reason + ")";
        Text(c, LEFT + 6, top + 12, Escape(text), "font-size=\"11\" font-style=\"italic\" fill=\"#a02020\"");
    }
    c.svg << "</g>\n";
    c.y += STRIP_HEIGHT + STRIP_GAP;
}

// The puck's button bits as read, one thin row per button.
void PuckButtons(CHART& c, const RUN& run, const std::string& puckOff)
{
    // Each row is 7 pixels high with a bar of 5, which leaves a pixel free above and below, so
    // that buttons held together stay apart. Bit 0 is button 1, in the top row.
    const int ROW = 7;
    double top = c.y;
    Text(c, 12, top + 12, Escape("puck buttons" + puckOff), LABEL_STYLE);
    Text(c, LEFT - 8, top + 12, "rows: button 1, 2, 3", NOTE_STYLE, "end");
    c.svg << "<g id=\"puck-buttons\"><title>puck buttons as read</title>\n";
    c.svg << "<rect x=\"" << LEFT << "\" y=\"" << Num(top) << "\" width=\"" << PLOT_WIDTH << "\" height=\"" << 3 * ROW
          << "\" fill=\"#ececec\"/>\n";
    for (int button = 0; button < 3; button++)
        Runs(c, top + ROW * button + 1, ROW - 2, READING_COLOUR,
             [&](size_t i) { return (run.chart.columns[i].puckbuttons & (1 << button)) != 0; });
    c.svg << "</g>\n";
    c.y += 3 * ROW + 2;
}

std::string BaseName(const std::string& path)
{
    // Only '/' separates directories here. A path without one comes back whole, and one that ends
    // in '/' gives an empty name.
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void Swatch(CHART& c, double x, double y, const char* colour, const std::string& label)
{
    // y is the baseline of the label; the box reaches from 9 pixels above it to 1 below. The label
    // goes out unescaped.
    c.svg << "<rect x=\"" << Num(x) << "\" y=\"" << Num(y - 9) << "\" width=\"14\" height=\"10\" fill=\"" << colour
          << "\"/>\n";
    Text(c, x + 19, y, label, NOTE_STYLE);
}

}  // namespace

// Must come before the first AddToChart, with the number of polls the whole run will have, because
// that number fixes which column each poll falls in. Calling it again clears the chart for a new
// run.
void StartChart(CHARTDATA& chart, size_t polls)
{
    chart.polls = polls;
    chart.added = 0;
    chart.columns.assign(SummarisedRun(polls) ? (size_t)PLOT_WIDTH : polls, CHARTCOLUMN());
}

void AddToChart(CHARTDATA& chart, const STANDINREADING& reading, const POLLRESULT& result)
{
    // Polls must be added in order, one call each, as the position comes from the count so far.
    // Polls beyond the number given to StartChart are dropped.
    size_t p = chart.added, polls = chart.polls;
    if (p >= polls)
        return;
    chart.added++;
    // Poll p's column: the last one that starts at p or before.
    size_t x = SummarisedRun(polls) ? ((p + 1) * PLOT_WIDTH - 1) / polls : p;
    // The first poll of a column replaces what the column held instead of being compared with it.
    // Otherwise the initial values would count as readings, and a series that stayed at 500 could
    // show a lowest value of 0.
    bool first = !SummarisedRun(polls) || ColumnStart(polls, x) == p;
    // The order here is the series number, and BuildSvg's enum must list the series in the same
    // order. Otherwise a panel would draw another series under its title.
    const int32_t values[CHART_SERIES] = {reading.headyaw,   reading.headpitch, reading.headroll,
                                          reading.puckpitch, reading.puckroll,  result.axes[0],
                                          result.axes[1],    result.axes[2],    result.axes[3]};
    CHARTCOLUMN& column = chart.columns[x];
    for (int s = 0; s < CHART_SERIES; s++) {
        column.low[s] = first ? values[s] : std::min(column.low[s], values[s]);
        column.high[s] = first ? values[s] : std::max(column.high[s], values[s]);
    }
    // Buttons are gathered with OR, so a press of a single poll still shows in a column that spans
    // many.
    column.buttonstate = (first ? 0 : column.buttonstate) | result.buttonstate;
    column.puckbuttons = (uint8_t)((first ? 0 : column.puckbuttons) | reading.puckbuttons);
}

std::string BuildSvg(const OPTIONS& o, const RUN& run)
{
    // The captions and dead bands come from the globals config and profile, not from run. They
    // must still hold the settings the run was made with, or the notes will not match the curves.
    CHART c;
    c.data = &run.chart;
    c.polls = run.chart.polls;
    c.y = 0;

    std::string title = "zavitune: " + BaseName(run.traceName);
    Text(c, 12, 28, Escape(title), TITLE_STYLE);
    const GAMEROW* row = FindGameRow(o.profile);
    std::string sub = std::string("profile ") + o.profile + " (" + row->program + ", " + row->profile->application +
                      ")" + ", " + (o.haveIni ? "INI file " + BaseName(o.ini) : "default settings") + ", " +
                      std::to_string(c.polls) + (c.polls == 1 ? " poll" : " polls") +
                      (o.dosboxChanged ? ", driver changes AX for code 0x91" : "");
    Text(c, 12, 48, Escape(sub), "font-size=\"12\"");
    // The places of the swatches are fixed numbers that leave room for the label before each. A
    // longer label needs the later ones moved along.
    double legend = 68;
    Swatch(c, 12, legend, READING_COLOUR, "tracker reading");
    Swatch(c, 142, legend, AXIS_COLOUR, "axis value the game receives");
    Swatch(c, 342, legend, BAND_COLOUR, "dead band: motion inside it is dropped");
    Swatch(c, 602, legend, DOWN_COLOUR, "button slot bit down");
    c.y = 78;

    // The series in CHARTCOLUMN's order.
    enum { HEAD_YAW, HEAD_PITCH, HEAD_ROLL, PUCK_PITCH, PUCK_ROLL, AXIS0 };
    const std::string pm = PLUSMINUS;
    std::string headOff = config.headset == 1 ? "" : " (headset off: not read)";
    std::string puckOff = config.puck == 1 ? "" : " (puck off: not read)";

    std::string perColumn;
    if (c.Summarised())
        perColumn = " (each pixel column: lowest to highest of about " +
                    std::to_string((c.polls + PLOT_WIDTH / 2) / PLOT_WIDTH) + " polls)";
    Heading(c, "Tracker readings, one per poll" + perColumn);
    std::vector<std::string> yawNotes = {"dead band " + pm + std::to_string(config.headyawthresh) +
                                         " on the change per poll"};
    if (profile.quantiseyaw == 1)
        yawNotes.push_back("used rounded toward zero to a multiple of 64");
    if (config.headmoves != 1)
        yawNotes.push_back("headmoveslegs off: drives nothing");
    Panel(c, "head-yaw", "head yaw" + headOff, yawNotes, HEAD_YAW, config.headyawthresh, READING_COLOUR);
    Panel(c, "head-pitch", "head pitch" + headOff,
          {"dead band " + pm + std::to_string(config.headpitchthresh) + " on the change;",
           "the level band is the same " + pm + std::to_string(config.headpitchthresh),
           "used clamped to " + std::to_string(HEAD_PITCH_LOW) + ".." + std::to_string(HEAD_PITCH_HIGH)},
          HEAD_PITCH, config.headpitchthresh, READING_COLOUR);
    Panel(c, "head-roll", "head roll" + headOff, {"dead band " + pm + std::to_string(config.headrollthresh)}, HEAD_ROLL,
          config.headrollthresh, READING_COLOUR);
    Panel(c, "puck-pitch", "puck pitch" + puckOff,
          {"dead band " + pm + std::to_string(config.puckpitchthresh), "beyond it axis 3 is " + pm + "2000"},
          PUCK_PITCH, config.puckpitchthresh, READING_COLOUR);
    std::vector<std::string> rollNotes = {"dead band " + pm + std::to_string(config.puckrollthresh),
                                          "beyond it adds to axis 0"};
    // Replaces the note about axis 0 instead of adding to it, since with puckmoves off the roll
    // does not reach that axis.
    if (config.puckmoves != 1)
        rollNotes.back() = "puckmoveslegs off: drives nothing";
    Panel(c, "puck-roll", "puck roll" + puckOff, rollNotes, PUCK_ROLL, config.puckrollthresh, READING_COLOUR);
    PuckButtons(c, run, puckOff);
    PollTicks(c);

    Heading(c, "Axes the game receives");
    // The axis panels pass -1 as the band, which leaves the shading out; a band of 0 would still
    // write a rectangle, of no height. The shift signs are spelled as references because notes are
    // not escaped.
    Panel(c, "axis0", "axis 0",
          {"head yaw change &lt;&lt; " + std::to_string(config.headyawdiv),
           "+ puck roll &gt;&gt; " + std::to_string(config.puckrolldiv)},
          AXIS0 + 0, -1, AXIS_COLOUR);
    Panel(c, "axis1", "axis 1", {"head pitch change &lt;&lt; " + std::to_string(config.headpitchdiv)}, AXIS0 + 1, -1,
          AXIS_COLOUR);
    Panel(c, "axis2", "axis 2", {"head roll &gt;&gt; " + std::to_string(config.headrolldiv)}, AXIS0 + 2, -1,
          AXIS_COLOUR);
    Panel(c, "axis3", "axis 3", {"puck pitch as -2000, 0 or +2000"}, AXIS0 + 3, -1, AXIS_COLOUR);
    // Takes back all but 2 pixels of the gap Panel left below itself, so that the poll numbers sit
    // close under the last panel.
    c.y -= PANEL_GAP - 2;
    PollTicks(c);

    Heading(c, "Button slots the game receives " + std::string(ARROW) + " single-press code");
    // The index is the slot number. A combination adds 1, 2 and 4 for buttons 1, 2 and 3, so
    // buttons 1+3 are 5, and Strip uses it as the index into config.buttons. 0 marks the slots
    // that no puck button drives.
    static const struct {
        const char* meaning;
        int combination;
    } slots[9] = {
        {"button 1", 1},    {"button 2", 2},    {"button 3", 4},  {"buttons 1+2+3", 7}, {"buttons 1+3", 5},
        {"buttons 1+2", 3}, {"buttons 2+3", 6}, {"always on", 0}, {"head level", 0},
    };
    double stripsTop = c.y;
    for (int slot = 0; slot < 9; slot++)
        Strip(c, run, slot, slots[slot].meaning, slots[slot].combination);
    // Drawn once, after all the strips, because each strip has a filled background that would
    // cover lines written before it. The gap after the last strip is left out of the height.
    VerticalGrid(c, stripsTop, c.y - stripsTop - STRIP_GAP);
    c.y -= STRIP_GAP - 2;
    PollTicks(c);
    c.y += 10;

    // The height is known only when everything has been placed. That is why the body was collected
    // in c.svg and is now put behind a header written last.
    int height = (int)c.y;
    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << WIDTH << "\" height=\"" << height
        << "\" viewBox=\"0 0 " << WIDTH << " " << height << "\" font-family=\"DejaVu Sans, Verdana, sans-serif\">\n"
        << "<title>" << Escape(title) << "</title>\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n"
        << c.svg.str() << "</svg>\n";
    return out.str();
}
