// zavitune: replays tracker readings through the bridge's own code on the
// host stand-ins and shows what the game would receive.
//
// The run is the bridge's own sequence, minus what needs DOS:
// profile, DefaultConfig, the INI file, SenseStatus, ClearControl and
// SetupControl; then, per trace line, one request with command 1 served
// by ServeControlRequest, the body of the control interrupt handler. No
// vector is chosen, so control.intnum stays 0.
//
// The whole trace is read and checked before anything runs, and output
// files are written under temporary names and renamed into place only
// once everything has succeeded, so a failed run leaves no output behind.
#include "zavitune.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "bridge.h"
#include "host.h"
#include "parseini.h"
#include "zaviregs.h"


namespace {

const char USAGE[] =
    "usage: zavitune --profile A|B [--ini FILE] [--dosbox-changed] [--csv FILE]\n"
    "                [--block FILE] [--svg FILE] TRACE\n"
    "\n"
    "Replays tracker readings through the bridge's own translation and shows\n"
    "what the game would receive: one request (command 1) per trace line.\n"
    "\n"
    "  --profile A|B      A: as ZAVIFENN (fenn.exe); B: as HASKZAVI (hask.exe)\n"
    "  --ini FILE         read this INI file over the defaults, as the bridge does;\n"
    "                     its lines go to standard output and standard error, and\n"
    "                     \"pause\" takes its key from standard input\n"
    "  --dosbox-changed   the driver changes AX for code 0x91, which turns the\n"
    "                     puck's pitch axis round (digital codes 1, 0)\n"
    "  --csv FILE         write the CSV to FILE instead of standard output\n"
    "  --block FILE       write the 116-byte control block as set up, before the\n"
    "                     first request (raw binary). Its intnum is 0: the tool\n"
    "                     chooses no interrupt vector\n"
    "  --svg FILE         draw the run as an SVG chart\n"
    "  --help             show this text\n"
    "\n"
    "TRACE: one poll per line, six integers separated by blanks, tabs or commas:\n"
    "head yaw, head pitch, head roll, puck pitch, puck roll (-32768..32767) and\n"
    "puck buttons (0..255; bit 0 button 1, bit 1 button 2, bit 2 button 3).\n"
    "Blank lines and lines starting with # are skipped.\n"
    "\n"
    "CSV: poll,axis0,axis1,axis2,axis3,axis4,axis5,buttonstate\n"
    "Exit status: 0 on success, 2 on any error.\n";

const char CSV_HEADER[] = "poll,axis0,axis1,axis2,axis3,axis4,axis5,buttonstate\n";

enum { STATUS_OK = 0, STATUS_ERROR = 2, TRACE_FIELDS = 6 };

struct OPTIONS {
    bool help = false;
    char profile = 0;
    bool haveIni = false, haveCsv = false, haveBlock = false, haveSvg = false;
    bool dosboxChanged = false;
    std::string ini, csv, block, svg;
    std::vector<std::string> traces;
};

struct POLLRESULT {
    int32_t axes[6];
    uint32_t buttonstate;
};

struct RUN {
    std::string traceName;
    std::vector<HOSTREADING> readings;
    std::vector<POLLRESULT> results;
    std::vector<uint8_t> block;   // the control block before the first request
};

// ---- arguments -------------------------------------------------------------

bool ParseArguments(int argc, const char* const* argv, OPTIONS& o, std::string& error)
{
    // --help wins over everything else on the line.
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; i++) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            o.help = true;
            return true;
        }
    }

    std::string profileText;
    bool haveProfile = false;
    struct VALUEOPTION {
        const char* name;
        std::string* value;
        bool* given;
    } valueOptions[] = {
        {"--profile", &profileText, &haveProfile},
        {"--ini", &o.ini, &o.haveIni},
        {"--csv", &o.csv, &o.haveCsv},
        {"--block", &o.block, &o.haveBlock},
        {"--svg", &o.svg, &o.haveSvg},
    };

    bool optionsEnded = false;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            o.traces.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "--dosbox-changed") {
            o.dosboxChanged = true;
            continue;
        }
        // --name VALUE or --name=VALUE
        std::string name = arg, value;
        bool inlineValue = false;
        size_t equals = arg.find('=');
        if (arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
            inlineValue = true;
        }
        VALUEOPTION* option = nullptr;
        for (VALUEOPTION& v : valueOptions)
            if (name == v.name)
                option = &v;
        if (!option) {
            error = "unknown option '" + arg + "'";
            return false;
        }
        if (*option->given) {
            error = name + " given twice";
            return false;
        }
        if (!inlineValue) {
            if (i + 1 >= argc) {
                error = name + " needs a value";
                return false;
            }
            value = argv[++i];
        }
        if (value.empty()) {
            error = name + " needs a value";
            return false;
        }
        *option->value = value;
        *option->given = true;
    }

    if (!haveProfile) {
        error = "--profile A or --profile B is required";
        return false;
    }
    if (profileText != "A" && profileText != "B") {
        error = "bad profile '" + profileText + "' (expected A or B)";
        return false;
    }
    o.profile = profileText[0];
    if (o.traces.empty()) {
        error = "missing TRACE";
        return false;
    }
    if (o.traces.size() > 1) {
        error = "more than one TRACE ('" + o.traces[0] + "', '" + o.traces[1] + "')";
        return false;
    }
    return true;
}

// ---- trace -----------------------------------------------------------------

const char* const fieldNames[TRACE_FIELDS] = {
    "head yaw", "head pitch", "head roll", "puck pitch", "puck roll", "puck buttons",
};

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string Quoted(const std::string& text)
{
    const size_t LONGEST = 24;
    return "'" + (text.size() > LONGEST ? text.substr(0, LONGEST) + "..." : text) + "'";
}

// Reads one trace line. Returns 1 for a poll, 0 for a line to skip, -1
// with a message on an error.
int ParseTraceLine(const std::string& line, HOSTREADING& reading, std::string& error)
{
    size_t i = 0, n = line.size();
    while (i < n && IsBlank(line[i]))
        i++;
    if (i == n || line[i] == '#')
        return 0;

    // Fields are separated by blanks, or by one comma with blanks around
    // it; an empty field (two commas, a comma at either end) is an error.
    std::vector<std::string> tokens;
    std::vector<long> values;
    for (;;) {
        size_t start = i;
        bool negative = false;
        if (i < n && (line[i] == '+' || line[i] == '-')) {
            negative = line[i] == '-';
            i++;
        }
        size_t digits = i;
        long value = 0;
        for (; i < n && line[i] >= '0' && line[i] <= '9'; i++) {
            if (value < 10000000)   // far out of range already; stop growing
                value = value * 10 + (line[i] - '0');
        }
        if (i == digits || (i < n && !IsBlank(line[i]) && line[i] != ',')) {
            size_t end = start;
            while (end < n && !IsBlank(line[end]) && line[end] != ',')
                end++;
            if (end == start)
                error = "number " + std::to_string(tokens.size() + 1) + " is missing";
            else
                error = Quoted(line.substr(start, end - start)) + " is not a number";
            return -1;
        }
        tokens.push_back(line.substr(start, i - start));
        values.push_back(negative ? -value : value);
        while (i < n && IsBlank(line[i]))
            i++;
        if (i == n)
            break;
        if (line[i] == ',') {
            i++;
            while (i < n && IsBlank(line[i]))
                i++;
            if (i == n) {
                error = "number " + std::to_string(tokens.size() + 1) + " is missing";
                return -1;
            }
        }
    }

    if (values.size() != TRACE_FIELDS) {
        error = "expected 6 numbers (head yaw, head pitch, head roll, puck pitch, puck roll, "
                "puck buttons), found " + std::to_string(values.size());
        return -1;
    }
    for (int k = 0; k < TRACE_FIELDS; k++) {
        long low = k < 5 ? -32768 : 0, high = k < 5 ? 32767 : 255;
        if (values[k] < low || values[k] > high) {
            error = std::string(fieldNames[k]) + " " + tokens[k] + " is out of range " +
                    std::to_string(low) + ".." + std::to_string(high);
            return -1;
        }
    }
    reading.headyaw = (int16_t)values[0];
    reading.headpitch = (int16_t)values[1];
    reading.headroll = (int16_t)values[2];
    reading.puckpitch = (int16_t)values[3];
    reading.puckroll = (int16_t)values[4];
    reading.puckbuttons = (int16_t)values[5];
    return 1;
}

bool ReadTrace(const std::string& path, std::vector<HOSTREADING>& readings, std::string& error)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = "cannot open trace " + path + ": " + std::strerror(errno);
        return false;
    }
    std::string text;
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        text.append(chunk, got);
    bool failed = std::ferror(f) != 0;
    int readErrno = errno;
    std::fclose(f);
    if (failed) {
        error = "cannot read trace " + path + ": " + std::strerror(readErrno);
        return false;
    }

    size_t start = 0;
    for (long lineNumber = 1; start < text.size(); lineNumber++) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();   // a last line without a line end
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();     // CR LF line ends
        start = end + 1;

        HOSTREADING reading;
        std::string message;
        int kind = ParseTraceLine(line, reading, message);
        if (kind < 0) {
            error = path + ":" + std::to_string(lineNumber) + ": " + message;
            return false;
        }
        if (kind > 0)
            readings.push_back(reading);
    }
    return true;
}

// ---- the replay ------------------------------------------------------------

// Runs the bridge's set-up and one request per reading. Returns false
// with a message when the INI file cannot be opened.
bool Replay(const OPTIONS& o, RUN& run, std::ostream& err, std::string& error)
{
    HostStartProfile(o.profile);

    if (o.haveIni) {
        // "pause" waits for one byte of standard input; at its end it goes on.
        hostKeysFromInput = 1;
        int16_t result = ParseFile(o.ini.c_str());
        hostKeysFromInput = 0;
        if (result == -1) {
            error = "cannot open INI file " + o.ini;
            return false;
        }
        if (result != 0)
            err << "zavitune: warning: a read error ended INI file " << o.ini
                << " early; the lines before it were used\n";
    }

    hostDriver.present = 1;
    hostDriver.id = 0x60;
    hostDriver.dosboxChanged = o.dosboxChanged ? 1 : 0;
    functionMask = SenseStatus();

    ClearControl();
    SetupControl();
    const uint8_t* bytes = (const uint8_t*)&control;
    run.block.assign(bytes, bytes + sizeof control);

    hostDriver.readings = run.readings;
    hostDriver.headNext = hostDriver.puckNext = 0;
    run.results.clear();
    for (size_t i = 0; i < run.readings.size(); i++) {
        control.command = COMMAND_INPUT;
        ServeControlRequest();
        POLLRESULT r;
        for (int a = 0; a < 6; a++)
            r.axes[a] = control.axes[a];
        r.buttonstate = control.buttonstate;
        run.results.push_back(r);
        // The stand-in keeps a record of every call; a long trace needs
        // none of it.
        hostDriver.calls.clear();
    }
    return true;
}

std::string BuildCsv(const RUN& run)
{
    std::string csv = CSV_HEADER;
    for (size_t i = 0; i < run.results.size(); i++) {
        const POLLRESULT& r = run.results[i];
        csv += std::to_string(i + 1);
        for (int a = 0; a < 6; a++)
            csv += "," + std::to_string(r.axes[a]);
        csv += "," + std::to_string(r.buttonstate) + "\n";
    }
    return csv;
}

// ---- the chart -------------------------------------------------------------

// Text for XML character data and attribute values. Bytes outside
// printable ASCII become '?', so that the chart is well-formed whatever a
// file name holds.
std::string Escape(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += (c >= 0x20 && c < 0x7F) ? (char)c : '?'; break;
        }
    }
    return out;
}

const char PLUSMINUS[] = "&#177;";
const char ARROW[] = "&#8594;";

std::string Num(double v)
{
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
const int LEFT = 280;     // room for the labels
const int RIGHT = 24;
const int PLOT_WIDTH = WIDTH - LEFT - RIGHT;
const int PANEL_HEIGHT = 84;
const int PANEL_GAP = 26;
const int STRIP_HEIGHT = 16;
const int STRIP_GAP = 7;

const char READING_COLOUR[] = "#1f5fa8";
const char AXIS_COLOUR[] = "#c2451b";
const char BAND_COLOUR[] = "#f5cf5c";
const char DOWN_COLOUR[] = "#2e9e48";

struct CHART {
    std::ostringstream svg;
    size_t polls;
    double y;   // top of the next thing to draw

    // Left edge and width of poll p's cell (p from 0); values are drawn at
    // the cell's centre, so a run of one poll has a place too.
    double CellWidth() const { return (double)PLOT_WIDTH / (double)(polls ? polls : 1); }
    double CellLeft(size_t p) const { return LEFT + CellWidth() * (double)p; }
    double CellCentre(size_t p) const { return CellLeft(p) + CellWidth() / 2; }
};

void Text(CHART& c, double x, double y, const std::string& escaped, const char* style,
          const char* anchor = "start")
{
    c.svg << "<text x=\"" << Num(x) << "\" y=\"" << Num(y) << "\" text-anchor=\"" << anchor
          << "\" " << style << ">" << escaped << "</text>\n";
}

const char TITLE_STYLE[] = "font-size=\"18\" font-weight=\"bold\"";
const char HEADING_STYLE[] = "font-size=\"14\" font-weight=\"bold\"";
const char LABEL_STYLE[] = "font-size=\"12\" font-weight=\"bold\"";
const char NOTE_STYLE[] = "font-size=\"11\" fill=\"#555555\"";
const char TICK_STYLE[] = "font-size=\"10\" fill=\"#555555\"";

void VerticalGrid(CHART& c, double top, double height)
{
    if (c.polls == 0)
        return;
    size_t step = TickStep(c.polls);
    for (size_t poll = step; poll <= c.polls; poll += step) {
        double x = c.CellCentre(poll - 1);
        c.svg << "<line x1=\"" << Num(x) << "\" y1=\"" << Num(top) << "\" x2=\"" << Num(x)
              << "\" y2=\"" << Num(top + height) << "\" stroke=\"#e2e2e2\"/>\n";
    }
}

void PollTicks(CHART& c)
{
    if (c.polls == 0)
        return;
    size_t step = TickStep(c.polls);
    double y = c.y + 12;
    Text(c, LEFT - 8, y, "poll", TICK_STYLE, "end");
    Text(c, c.CellCentre(0), y, "1", TICK_STYLE, "middle");
    for (size_t poll = step; poll <= c.polls; poll += step) {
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

// One panel: a series over the polls around a zero line, with the dead
// band -band..band shaded when band is not negative.
void Panel(CHART& c, const std::string& id, const std::string& title,
           const std::vector<std::string>& notes, const std::vector<int32_t>& values,
           int band, const char* colour)
{
    double top = c.y;
    int64_t largest = band > 0 ? band : 0;
    for (int32_t v : values) {
        int64_t a = v < 0 ? -(int64_t)v : v;
        if (a > largest)
            largest = a;
    }
    int64_t scale = NiceScale(largest + largest / 20);
    double half = PANEL_HEIGHT / 2.0, zero = top + half, reach = half - 4;
    auto Y = [&](double v) { return zero - v / (double)scale * reach; };

    Text(c, 12, top + 14, Escape(title), LABEL_STYLE);
    for (size_t i = 0; i < notes.size(); i++)
        Text(c, 12, top + 30 + 14 * (double)i, notes[i], NOTE_STYLE);
    Text(c, LEFT - 6, top + 10, "+" + std::to_string(scale), TICK_STYLE, "end");
    Text(c, LEFT - 6, zero + 4, "0", TICK_STYLE, "end");
    Text(c, LEFT - 6, top + PANEL_HEIGHT, "-" + std::to_string(scale), TICK_STYLE, "end");

    c.svg << "<rect x=\"" << LEFT << "\" y=\"" << Num(top) << "\" width=\"" << PLOT_WIDTH
          << "\" height=\"" << PANEL_HEIGHT << "\" fill=\"#fbfbfb\" stroke=\"#b0b0b0\"/>\n";
    if (band >= 0) {
        double bandTop = Y(band), bandHeight = Y(-band) - Y(band);
        c.svg << "<rect id=\"deadband-" << id << "\" x=\"" << LEFT << "\" y=\"" << Num(bandTop)
              << "\" width=\"" << PLOT_WIDTH << "\" height=\"" << Num(bandHeight)
              << "\" fill=\"" << BAND_COLOUR << "\" fill-opacity=\"0.45\">"
              << "<title>dead band " << PLUSMINUS << band << "</title></rect>\n";
    }
    VerticalGrid(c, top, PANEL_HEIGHT);
    c.svg << "<line x1=\"" << LEFT << "\" y1=\"" << Num(zero) << "\" x2=\"" << LEFT + PLOT_WIDTH
          << "\" y2=\"" << Num(zero) << "\" stroke=\"#888888\" stroke-dasharray=\"4 3\"/>\n";

    c.svg << "<g id=\"" << id << "\"><title>" << Escape(title) << "</title>\n";
    if (!values.empty()) {
        c.svg << "<polyline fill=\"none\" stroke=\"" << colour
              << "\" stroke-width=\"1.6\" stroke-linejoin=\"round\" points=\"";
        for (size_t p = 0; p < values.size(); p++)
            c.svg << (p ? " " : "") << Num(c.CellCentre(p)) << "," << Num(Y(values[p]));
        c.svg << "\"/>\n";
        // Dots show the individual polls while there is room for them.
        if (values.size() <= 80) {
            for (size_t p = 0; p < values.size(); p++)
                c.svg << "<circle cx=\"" << Num(c.CellCentre(p)) << "\" cy=\"" << Num(Y(values[p]))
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
    std::string text = std::to_string(code);
    for (int i = 0; i < profile.buttonnamecount; i++) {
        if ((uint8_t)profile.buttonnames[i].code == code) {
            text += std::string(" ") + profile.buttonnames[i].name;
            break;
        }
    }
    return text;
}

// One strip for a button slot: where its bit is down.
void Strip(CHART& c, const RUN& run, int slot, const std::string& meaning, int combination)
{
    double top = c.y;
    uint32_t bit = 1u << slot;
    uint8_t code = run.block[32 + 2 * slot];   // buttonmap[slot][0]

    std::string reason;
    if (combination > 0 && config.puck != 1)
        reason = "puck off";
    else if (combination > 0 && config.buttons[combination] < 0)
        reason = "test off: binding below 0";
    else if (slot == 8 && config.headset != 1)
        reason = "headset off";

    Text(c, 12, top + 12, Escape("slot " + std::to_string(slot) + "  " + meaning), LABEL_STYLE);
    Text(c, LEFT - 8, top + 12, std::string(ARROW) + " " + Escape(CodeText(code)), NOTE_STYLE, "end");

    c.svg << "<g id=\"slot" << slot << "\"><title>" << Escape("slot " + std::to_string(slot) +
          " (" + meaning + "), single press " + CodeText(code)) << "</title>\n";
    c.svg << "<rect x=\"" << LEFT << "\" y=\"" << Num(top) << "\" width=\"" << PLOT_WIDTH
          << "\" height=\"" << STRIP_HEIGHT << "\" fill=\"#ececec\"/>\n";
    bool everDown = false;
    for (size_t p = 0; p < run.results.size();) {
        if (!(run.results[p].buttonstate & bit)) {
            p++;
            continue;
        }
        size_t first = p;
        while (p < run.results.size() && (run.results[p].buttonstate & bit))
            p++;
        everDown = true;
        c.svg << "<rect x=\"" << Num(c.CellLeft(first)) << "\" y=\"" << Num(top) << "\" width=\""
              << Num(c.CellWidth() * (double)(p - first)) << "\" height=\"" << STRIP_HEIGHT
              << "\" fill=\"" << DOWN_COLOUR << "\"/>\n";
    }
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
    const int ROW = 7;
    double top = c.y;
    Text(c, 12, top + 12, Escape("puck buttons" + puckOff), LABEL_STYLE);
    Text(c, LEFT - 8, top + 12, "rows: button 1, 2, 3", NOTE_STYLE, "end");
    c.svg << "<g id=\"puck-buttons\"><title>puck buttons as read</title>\n";
    c.svg << "<rect x=\"" << LEFT << "\" y=\"" << Num(top) << "\" width=\"" << PLOT_WIDTH
          << "\" height=\"" << 3 * ROW << "\" fill=\"#ececec\"/>\n";
    for (int button = 0; button < 3; button++) {
        double y = top + ROW * button + 1;
        for (size_t p = 0; p < run.readings.size();) {
            if (!(run.readings[p].puckbuttons & (1 << button))) {
                p++;
                continue;
            }
            size_t first = p;
            while (p < run.readings.size() && (run.readings[p].puckbuttons & (1 << button)))
                p++;
            c.svg << "<rect x=\"" << Num(c.CellLeft(first)) << "\" y=\"" << Num(y) << "\" width=\""
                  << Num(c.CellWidth() * (double)(p - first)) << "\" height=\"" << ROW - 2
                  << "\" fill=\"" << READING_COLOUR << "\"/>\n";
        }
    }
    c.svg << "</g>\n";
    c.y += 3 * ROW + 2;
}

std::string BaseName(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void Swatch(CHART& c, double x, double y, const char* colour, const std::string& label)
{
    c.svg << "<rect x=\"" << Num(x) << "\" y=\"" << Num(y - 9) << "\" width=\"14\" height=\"10\" fill=\""
          << colour << "\"/>\n";
    Text(c, x + 19, y, label, NOTE_STYLE);
}

std::string BuildSvg(const OPTIONS& o, const RUN& run)
{
    CHART c;
    c.polls = run.results.size();
    c.y = 0;

    std::string title = "zavitune: " + BaseName(run.traceName);
    Text(c, 12, 28, Escape(title), TITLE_STYLE);
    std::string sub = std::string("profile ") + o.profile +
                      (o.profile == 'A' ? " (ZAVIFENN, fenn.exe)" : " (HASKZAVI, hask.exe)") +
                      ", " + (o.haveIni ? "INI file " + BaseName(o.ini) : "default settings") + ", " +
                      std::to_string(c.polls) + (c.polls == 1 ? " poll" : " polls") +
                      (o.dosboxChanged ? ", driver changes AX for code 0x91" : "");
    Text(c, 12, 48, Escape(sub), "font-size=\"12\"");
    double legend = 68;
    Swatch(c, 12, legend, READING_COLOUR, "tracker reading");
    Swatch(c, 142, legend, AXIS_COLOUR, "axis value the game receives");
    Swatch(c, 342, legend, BAND_COLOUR, "dead band: motion inside it is dropped");
    Swatch(c, 602, legend, DOWN_COLOUR, "button slot bit down");
    c.y = 78;

    std::vector<int32_t> series[5];
    for (const HOSTREADING& r : run.readings) {
        series[0].push_back(r.headyaw);
        series[1].push_back(r.headpitch);
        series[2].push_back(r.headroll);
        series[3].push_back(r.puckpitch);
        series[4].push_back(r.puckroll);
    }
    const std::string pm = PLUSMINUS;
    std::string headOff = config.headset == 1 ? "" : " (headset off: not read)";
    std::string puckOff = config.puck == 1 ? "" : " (puck off: not read)";

    Heading(c, "Tracker readings, one per poll");
    std::vector<std::string> yawNotes = {"dead band " + pm + std::to_string(config.headyawthresh) +
                                         " on the change per poll"};
    if (profile.quantiseyaw == 1)
        yawNotes.push_back("used rounded toward zero to a multiple of 64");
    if (config.headmoves != 1)
        yawNotes.push_back("headmoveslegs off: drives nothing");
    Panel(c, "head-yaw", "head yaw" + headOff, yawNotes, series[0], config.headyawthresh, READING_COLOUR);
    Panel(c, "head-pitch", "head pitch" + headOff,
          {"dead band " + pm + std::to_string(config.headpitchthresh) + " on the change;",
           "the level band is the same " + pm + std::to_string(config.headpitchthresh),
           "used clamped to -4500..4700"},
          series[1], config.headpitchthresh, READING_COLOUR);
    Panel(c, "head-roll", "head roll" + headOff, {"dead band " + pm + std::to_string(config.headrollthresh)},
          series[2], config.headrollthresh, READING_COLOUR);
    Panel(c, "puck-pitch", "puck pitch" + puckOff,
          {"dead band " + pm + std::to_string(config.puckpitchthresh),
           "beyond it axis 3 is " + pm + "2000"},
          series[3], config.puckpitchthresh, READING_COLOUR);
    std::vector<std::string> rollNotes = {"dead band " + pm + std::to_string(config.puckrollthresh),
                                          "beyond it adds to axis 0"};
    if (config.puckmoves != 1)
        rollNotes.back() = "puckmoveslegs off: drives nothing";
    Panel(c, "puck-roll", "puck roll" + puckOff, rollNotes, series[4], config.puckrollthresh,
          READING_COLOUR);
    PuckButtons(c, run, puckOff);
    PollTicks(c);

    std::vector<int32_t> axes[4];
    for (const POLLRESULT& r : run.results)
        for (int a = 0; a < 4; a++)
            axes[a].push_back(r.axes[a]);
    Heading(c, "Axes the game receives");
    Panel(c, "axis0", "axis 0",
          {"head yaw change &lt;&lt; " + std::to_string(config.headyawdiv),
           "+ puck roll &gt;&gt; " + std::to_string(config.puckrolldiv)},
          axes[0], -1, AXIS_COLOUR);
    Panel(c, "axis1", "axis 1", {"head pitch change &lt;&lt; " + std::to_string(config.headpitchdiv)},
          axes[1], -1, AXIS_COLOUR);
    Panel(c, "axis2", "axis 2", {"head roll &gt;&gt; " + std::to_string(config.headrolldiv)}, axes[2], -1,
          AXIS_COLOUR);
    Panel(c, "axis3", "axis 3", {"puck pitch as -2000, 0 or +2000"}, axes[3], -1, AXIS_COLOUR);
    c.y -= PANEL_GAP - 2;
    PollTicks(c);

    Heading(c, "Button slots the game receives " + std::string(ARROW) + " single-press code");
    static const struct {
        const char* meaning;
        int combination;
    } slots[9] = {
        {"button 1", 1}, {"button 2", 2}, {"button 3", 4}, {"buttons 1+2+3", 7},
        {"buttons 1+3", 5}, {"buttons 1+2", 3}, {"buttons 2+3", 6},
        {"always on", 0}, {"head level", 0},
    };
    double stripsTop = c.y;
    for (int slot = 0; slot < 9; slot++)
        Strip(c, run, slot, slots[slot].meaning, slots[slot].combination);
    VerticalGrid(c, stripsTop, c.y - stripsTop - STRIP_GAP);
    c.y -= STRIP_GAP - 2;
    PollTicks(c);
    c.y += 10;

    int height = (int)c.y;
    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << WIDTH << "\" height=\"" << height
        << "\" viewBox=\"0 0 " << WIDTH << " " << height
        << "\" font-family=\"DejaVu Sans, Verdana, sans-serif\">\n"
        << "<title>" << Escape(title) << "</title>\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n"
        << c.svg.str() << "</svg>\n";
    return out.str();
}

// ---- output files ----------------------------------------------------------

struct PENDING {
    std::string path, temp;
};

// Writes data to a temporary file next to path.
bool WriteTemporary(const std::string& path, const std::string& data, PENDING& pending,
                    std::string& error)
{
    std::vector<char> name(path.begin(), path.end());
    const char suffix[] = ".tmp.XXXXXX";
    name.insert(name.end(), suffix, suffix + sizeof suffix);
    int fd = mkstemp(name.data());
    if (fd < 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    pending.path = path;
    pending.temp = name.data();
    // mkstemp makes the file private; give it the usual mode.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        ssize_t done = write(fd, p, left);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            error = "cannot write " + path + ": " + std::strerror(errno);
            close(fd);
            return false;
        }
        p += done;
        left -= (size_t)done;
    }
    if (close(fd) != 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool WriteOutputs(const std::vector<std::pair<std::string, std::string>>& files, std::string& error)
{
    std::vector<PENDING> pending;
    bool ok = true;
    for (const auto& file : files) {
        PENDING p;
        ok = WriteTemporary(file.first, file.second, p, error);
        if (!p.temp.empty())
            pending.push_back(p);
        if (!ok)
            break;
    }
    for (const PENDING& p : pending) {
        if (ok && std::rename(p.temp.c_str(), p.path.c_str()) != 0) {
            error = "cannot write " + p.path + ": " + std::strerror(errno);
            ok = false;
        }
        if (!ok)
            unlink(p.temp.c_str());
    }
    return ok;
}

} // namespace

int ZaviTune(int argc, const char* const* argv, std::ostream& out, std::ostream& err)
{
    OPTIONS o;
    std::string error;
    if (!ParseArguments(argc, argv, o, error)) {
        err << "zavitune: " << error << " (try --help)\n";
        return STATUS_ERROR;
    }
    if (o.help) {
        out << USAGE;
        return STATUS_OK;
    }

    RUN run;
    run.traceName = o.traces[0];
    if (!ReadTrace(run.traceName, run.readings, error) || !Replay(o, run, err, error)) {
        err << "zavitune: " << error << "\n";
        return STATUS_ERROR;
    }

    std::string csv = BuildCsv(run);
    std::vector<std::pair<std::string, std::string>> files;
    if (o.haveCsv)
        files.push_back({o.csv, csv});
    if (o.haveBlock)
        files.push_back({o.block, std::string(run.block.begin(), run.block.end())});
    if (o.haveSvg)
        files.push_back({o.svg, BuildSvg(o, run)});
    if (!WriteOutputs(files, error)) {
        err << "zavitune: " << error << "\n";
        return STATUS_ERROR;
    }
    if (!o.haveCsv)
        out << csv << std::flush;
    return STATUS_OK;
}
