// zavitune: replays tracker readings through the bridge's own code on the
// stand-ins and shows what the game would receive.
//
// The run is the bridge's own sequence, minus what needs DOS
// (bridge_run.h): the set-up with the profile and the INI file, then
// one request with command 1 per trace line. No vector is chosen, so
// control.intnum stays 0.
//
// The whole trace is read and checked before anything runs, and output
// files are written all or none (outputs.h), so a failed run leaves no
// output behind and changes no file.
//
// Nothing grows with the trace's length: the trace is read twice, first
// to check it and count its polls (which the chart's columns depend on),
// then to replay it, each poll's CSV row written out as it comes and only
// what the chart draws kept (chart.h). A trace that cannot be read twice
// (a pipe) keeps its readings from the first time instead.
#include "zavitune.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bridge.h"
#include "bridge_run.h"
#include "chart.h"
#include "standins.h"
#include "os.h"
#include "outputs.h"
#include "profiles.h"
#include "run.h"
#include "trace.h"
#include "version.h"

namespace {

// The usage, around the profiles' names and rows (profiles.h).
const char USAGE_START[] = "usage: zavitune --profile ";
const char USAGE_LINES[] = " [--ini FILE] [--dosbox-changed] [--csv FILE]\n"
                           "                [--block FILE] [--svg FILE] TRACE\n"
                           "\n"
                           "Replays tracker readings through the bridge's own translation and shows\n"
                           "what the game would receive: one request (command 1) per trace line.\n"
                           "\n"
                           "  --profile ";
const char USAGE_REST[] = "  --ini FILE         read this INI file over the defaults, as the bridge does;\n"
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
                          "  --version          show the version\n"
                          "\n"
                          "Output files are written all or none, and only to regular files (a symbolic\n"
                          "link counts as the file it leads to); none may be the trace or the INI file.\n"
                          "\n"
                          "TRACE: one poll per line, six integers separated by blanks, tabs or commas:\n"
                          "head yaw, head pitch, head roll, puck pitch, puck roll (%d..%d) and\n"
                          "puck buttons (%d..%d; bit 0 button 1, bit 1 button 2, bit 2 button 3).\n"
                          "Blank lines and lines starting with # are skipped; a Ctrl-Z ends the trace.\n"
                          "\n"
                          "CSV: poll,axis0,axis1,axis2,axis3,axis4,axis5,buttonstate\n"
                          "Exit status: 0 on success, 2 on any error.\n";

std::string Usage()
{
    // "--profile A|B" and what each profile is, in the column the other
    // options' descriptions start in.
    const size_t descriptionColumn = 21;
    std::string names = ListProfiles("", "|", "|");
    std::string text = USAGE_START + names + USAGE_LINES + names;
    text.append(std::max<size_t>(1, descriptionColumn - strlen("  --profile ") - names.size()), ' ');
    for (unsigned i = 0; i < gameRowCount; i++) {
        const GAMEROW& row = gameRows[i];
        text += std::string(i ? "; " : "") + row.name + ": as " + row.program + " (" + row.profile->application + ")";
    }
    // The trace's limits (trace.h) in the rest.
    char rest[sizeof USAGE_REST + 32];
    snprintf(rest, sizeof rest, USAGE_REST, TRACE_READING_LOW, TRACE_READING_HIGH, TRACE_BUTTONS_LOW,
             TRACE_BUTTONS_HIGH);
    return text + "\n" + rest;
}

// CSV lines end in CR LF (RFC 4180) on every system: the same bytes as
// the stand-in game's GAME.CSV, and what spreadsheets expect.
const char CSV_HEADER[] = "poll,axis0,axis1,axis2,axis3,axis4,axis5,buttonstate\r\n";

enum { STATUS_OK = 0, STATUS_ERROR = 2 };

const char NO_STANDARD_OUTPUT[] = "cannot write standard output";

// ---- arguments -------------------------------------------------------------

bool ParseArguments(int argc, const char* const* argv, OPTIONS& o, std::string& error)
{
    // --help, then --version, wins over everything else on the line.
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; i++) {
        // "/?", the Windows habit, as well.
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h") || !std::strcmp(argv[i], "/?")) {
            o.help = true;
            return true;
        }
        if (!std::strcmp(argv[i], "--version"))
            o.version = true;
    }
    if (o.version)
        return true;

    std::string profileText;
    bool haveProfile = false;
    struct VALUEOPTION {
        const char* name;
        std::string* value;
        bool* given;
    } valueOptions[] = {
        {"--profile", &profileText, &haveProfile}, {"--ini", &o.ini, &o.haveIni}, {"--csv", &o.csv, &o.haveCsv},
        {"--block", &o.block, &o.haveBlock},       {"--svg", &o.svg, &o.haveSvg},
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
        error = ListProfiles("--profile ", ", ", " or ") + " is required";
        return false;
    }
    if (profileText.size() != 1 || !FindGameRow(profileText[0])) {
        error = "bad profile '" + profileText + "' (expected " + ListProfiles("", ", ", " or ") + ")";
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

// Hands each reading of the trace to each, in order. Returns false with a
// message when the trace cannot be read or is wrong, and false when each
// does, which then gives its own.
typedef std::function<bool(const STANDINREADING&)> EACHREADING;

bool ReadTrace(const std::string& path, const EACHREADING& each, std::string& error)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = "cannot open trace " + path + ": " + std::strerror(errno);
        return false;
    }
    TRACEREADER reader;
    StartTrace(&reader);
    bool stopped = false;
    auto Keep = [&](int step) {
        if (step == TRACE_POLL) {
            const TRACEPOLL& p = reader.poll;
            if (!each({p.headyaw, p.headpitch, p.headroll, p.puckpitch, p.puckroll, p.puckbuttons})) {
                stopped = true;
                return (int)TRACE_ENDED;
            }
        }
        return step;
    };
    int step = TRACE_MORE;
    char chunk[65536];
    size_t got = 0;
    while (step != TRACE_FAILED && step != TRACE_ENDED) {
        got = std::fread(chunk, 1, sizeof chunk, f);
        if (got == 0)
            break;
        for (size_t i = 0; i < got && step != TRACE_FAILED && step != TRACE_ENDED; i++)
            step = Keep(ReadTraceByte(&reader, chunk[i]));
    }
    bool failed = got == 0 && std::ferror(f) != 0;
    int readErrno = errno;
    std::fclose(f);
    if (failed && !stopped) {
        error = "cannot read trace " + path + ": " + std::strerror(readErrno);
        return false;
    }
    if (step != TRACE_FAILED && step != TRACE_ENDED)
        step = Keep(EndTrace(&reader));
    if (stopped)
        return false;
    if (step == TRACE_FAILED) {
        error = path + ":" + std::to_string(reader.lineNumber) + ": " + reader.message;
        return false;
    }
    return true;
}

// The first reading: checks the whole trace and counts its polls.
bool CheckTrace(RUN& run, std::string& error)
{
    FILESTATUS status;
    std::string why;
    run.readOnce = !LookUpPath(run.traceName, status, why) || status.kind != FILE_REGULAR;
    run.polls = 0;
    return ReadTrace(
        run.traceName,
        [&](const STANDINREADING& reading) {
            run.polls++;
            if (run.readOnce)
                run.readings.push_back(reading);
            return true;
        },
        error);
}

// ---- the replay ------------------------------------------------------------

// Runs the bridge's set-up and keeps the block it made. Returns false
// with a message when the INI file cannot be opened.
bool SetUp(const OPTIONS& o, RUN& run, std::ostream& err, std::string& error)
{
    int started = StartBridgeRun(o.profile, o.haveIni ? o.ini.c_str() : nullptr, o.dosboxChanged);
    if (started == BRIDGE_RUN_NO_INI) {
        error = "cannot open INI file " + o.ini;
        return false;
    }
    if (started == BRIDGE_RUN_INI_CUT)
        err << "zavitune: warning: a read error ended INI file " << o.ini << " early; the lines before it were used\n";
    const uint8_t* bytes = (const uint8_t*)&control;
    run.block.assign(bytes, bytes + sizeof control);
    return true;
}

// One CSV row: the poll's number, the six axes and the button state.
void WriteRow(std::ostream& csv, size_t poll, const POLLRESULT& r)
{
    char row[128];
    char* end = row + sizeof row;
    char* at = std::to_chars(row, end, poll).ptr;
    for (int a = 0; a < 6; a++) {
        *at++ = ',';
        at = std::to_chars(at, end, r.axes[a]).ptr;
    }
    *at++ = ',';
    at = std::to_chars(at, end, r.buttonstate).ptr;
    *at++ = '\r';
    *at++ = '\n';
    csv.write(row, at - row);
}

// The second reading, after SetUp: one request per reading, its row
// written to csv and the chart's share kept when it is drawn. Returns
// false with a message when the trace now reads otherwise than it did;
// a failure of csv itself stops it early, for the caller to find.
bool Replay(const OPTIONS& o, RUN& run, std::ostream& csv, std::string& error)
{
    if (o.haveSvg)
        StartChart(run.chart, run.polls);
    csv << CSV_HEADER;
    size_t served = 0;
    auto Serve = [&](const STANDINREADING& reading) {
        if (served == run.polls || !csv)
            return false;
        POLLRESULT result = ServeReading(reading);
        WriteRow(csv, ++served, result);
        if (o.haveSvg)
            AddToChart(run.chart, reading, result);
        return true;
    };
    bool read = true;
    std::string readError;
    if (run.readOnce) {
        for (size_t i = 0; i < run.readings.size() && read; i++)
            read = Serve(run.readings[i]);
    } else {
        read = ReadTrace(run.traceName, Serve, readError);
    }
    if (!csv)
        return true;
    if (read && served == run.polls)
        return true;
    error = !readError.empty() ? readError : "trace " + run.traceName + " changed while it was replayed";
    return false;
}

// Copies the file's bytes to out; false with the system's reason when the
// file cannot be read (a failure of out is for the caller to find).
bool CopyFile(const std::string& path, std::ostream& out, std::string& error)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = std::strerror(errno);
        return false;
    }
    char chunk[65536];
    size_t got;
    while (out && (got = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        out.write(chunk, (std::streamsize)got);
    bool failed = std::ferror(f) != 0;
    error = std::strerror(errno);
    std::fclose(f);
    return !failed;
}

// Writes text to standard output and says whether it got there.
bool WriteStandardOutput(std::ostream& out, const std::string& text)
{
    // The flush forces buffered text out now; without it a full disk might show only after success
    // had been reported.
    out << text << std::flush;
    return !out.fail();
}

}  // namespace

int ZaviTune(int argc, const char* const* argv, std::ostream& out, std::ostream& err)
{
    OPTIONS o;
    std::string error;
    if (!ParseArguments(argc, argv, o, error)) {
        err << "zavitune: " << error << " (try --help)\n";
        return STATUS_ERROR;
    }
    if (o.help || o.version) {
        if (WriteStandardOutput(out, o.help ? Usage() : "zavitune " ZAVI_VERSION "\n"))
            return STATUS_OK;
        err << "zavitune: " << NO_STANDARD_OUTPUT << "\n";
        return STATUS_ERROR;
    }

    RUN run;
    run.traceName = o.traces[0];
    if (!CheckTrace(run, error) || !SetUp(o, run, err, error)) {
        err << "zavitune: " << error << "\n";
        return STATUS_ERROR;
    }

    // The replay runs once, into the first output that needs it: the --csv
    // file; else, for the chart, a scratch file beside it that standard
    // output gets at the end; else standard output itself.
    auto ReplayInto = [&](std::ostream& to, std::string& message) { return Replay(o, run, to, message); };
    std::string scratch;
    auto ReplayIntoScratch = [&](std::string& message) {
        return WriteNewFile(o.svg, "a scratch file beside --svg " + o.svg, ReplayInto, scratch, message);
    };
    std::vector<OUTPUT> files;
    if (o.haveCsv)
        files.push_back({"--csv", o.csv, "", ReplayInto});
    if (o.haveBlock)
        files.push_back({"--block", o.block, std::string(run.block.begin(), run.block.end()), nullptr});
    if (o.haveSvg) {
        files.push_back({"--svg", o.svg, "", [&](std::ostream& to, std::string& message) {
                             return (o.haveCsv || ReplayIntoScratch(message)) && to << BuildSvg(o, run);
                         }});
    }
    std::vector<INPUT> inputs = {{"the trace", run.traceName}};
    if (o.haveIni)
        inputs.push_back({"the INI file", o.ini});
    // Standard output (the CSV, and the INI file's lines before it) is
    // settled last before the files are put in place: when it fails, no
    // file is changed either.
    auto StandardOutputDone = [&](std::string& message) {
        if (!o.haveCsv) {
            std::string why;
            if (o.haveSvg ? !CopyFile(scratch, out, why) : !ReplayInto(out, why)) {
                message = o.haveSvg ? "cannot read back scratch file " + scratch + ": " + why : why;
                return false;
            }
            out << std::flush;
        }
        bool ok = (o.haveCsv || !out.fail()) && !standinWriteFailed;
        if (!ok)
            message = NO_STANDARD_OUTPUT;
        return ok;
    };
    bool written = WriteOutputs(files, inputs, error, StandardOutputDone);
    if (!scratch.empty())
        RemoveFileName(scratch);
    if (!written) {
        err << "zavitune: " << error << "\n";
        return STATUS_ERROR;
    }
    return STATUS_OK;
}
