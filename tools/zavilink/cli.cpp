// zavilink's command line; see cli.h.
#include "cli.h"
#include <asio/ip/address.hpp>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "bridge_run.h"
#include "gamepad.h"
#include "os.h"
#include "line.h"
#include "profiles.h"
#include "zaviframe.h"

namespace {

const char* const axisNames[AXIS_COUNT] = {"yaw", "pitch", "roll"};

// A whole decimal number from text, nothing else around it.
bool ReadWhole(const std::string& text, long low, long high, long* value)
{
    // Nine digits reach at most 999999999, which fits a 32-bit long, so the sum below cannot
    // overflow whatever limits the caller passes.
    if (text.empty() || text.size() > 9)
        return false;
    long n = 0;
    // A sign, a blank or a point is refused like a letter, so no negative number can be read, even
    // if low is below zero.
    for (char c : text) {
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
    // strtod skips leading white space by itself, so it has to be refused here. The cast keeps
    // isspace defined for bytes above 7Fh.
    if (text.empty() || text.size() > 32 || isspace((unsigned char)text[0]))
        return false;
    char* end = nullptr;
    double n = strtod(text.c_str(), &end);
    // A text that is no number leaves end at its start, and "1.5x" leaves it at the x; both fail.
    // strtod also takes "inf" and "nan" and turns 1e999 into infinity, which isfinite refuses.
    if (*end != '\0' || !std::isfinite(n))
        return false;
    *value = n;
    return true;
}

// printf's format, into a string.
__attribute__((format(printf, 1, 2))) std::string Format(const char* format, ...)
{
    // Formats twice: the first pass only measures, the second writes. vsnprintf uses up the
    // argument list, so it must be started anew in between. The buffer holds one byte more than
    // the measured size for the closing zero; if measuring fails it is a single byte and the
    // result is empty.
    va_list arguments;
    va_start(arguments, format);
    int size = vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    std::vector<char> text(size > 0 ? size + 1 : 1);
    va_start(arguments, format);
    vsnprintf(text.data(), text.size(), format, arguments);
    va_end(arguments);
    return text.data();
}

}  // namespace

// Gives one part more than there are separators and keeps empty parts: "1,,2" gives "1", "" and
// "2", and an empty text gives one empty part. The callers rely on this to notice a missing or
// surplus value by the count or by an empty part.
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
    // With an error_code, make_address reports a bad text here instead of throwing. Writing the
    // address back and comparing is what enforces the exact form.
    asio::error_code error;
    asio::ip::address address = asio::ip::make_address(host, error);
    return !error && address.to_string() == host;
}

}  // namespace

namespace {

// The usage: its limits and defaults from the constants (options.h,
// line.h, zaviframe.h), the profiles from their table (profiles.h).
const char usageFormat[] = "usage: zavilink [--listen HOST:PORT] [--dosbox HOST:PORT] [--rate HZ]\n"
                           "                [--serial DEVICE [--baud N]]\n"
                           "                [--scale Y,P,R] [--invert AXES] [--quiet]\n"
                           "                [--show --profile %s [--ini FILE]]\n"
                           "                [--puck gamepad [--puck-scale UNITS] [--puck-buttons B1,B2,B3]]\n"
                           "Carries head poses from opentrack's \"UDP over network\" output into\n"
                           "DOSBox's serial line, or a real one, for the ZAVISER driver.\n"
                           "  --listen HOST:PORT  where poses arrive (UDP), default %s\n"
                           "  --dosbox HOST:PORT  DOSBox's nullmodem port (TCP), default %s\n"
                           "  --serial DEVICE     a serial port instead of DOSBox, such as %s\n"
                           "  --baud N            its rate: %s\n"
                           "  --rate HZ           most frames per second, %d to %d, default %g; on a\n"
                           "                      serial line no more than %d%% of what it carries\n"
                           "                      (%g at %lu baud, %g at %lu)\n"
                           "  --scale Y,P,R       factors for yaw, pitch and roll, default 1,1,1\n"
                           "  --invert AXES       axes to turn around: yaw, pitch, roll, comma-separated\n"
                           "  --quiet             no status line\n"
                           "  --show              above the status line, what the game receives from the\n"
                           "                      current pose and puck, through the bridge's own code\n"
                           "  --profile %-9s for --show: %s\n"
                           "  --ini FILE          for --show: the INI file the bridge reads, such as\n"
                           "                      %s\n"
                           "  --puck gamepad      a game controller is the puck: left stick down/up is\n"
                           "                      pitch, left/right is roll, buttons A, B, X are 1, 2, 3\n"
                           "  --puck-scale UNITS  puck units at full deflection, 1 to %d, default %d\n"
                           "  --puck-buttons B1,B2,B3  controller buttons for puck buttons 1, 2, 3\n"
                           "  --help              this text\n"
                           "  --version           the version\n";

// The rates a serial line takes, fastest first: "115200, 57600, ... or
// 9600", or with the default marked, "115200 (default), 57600, ..., 9600".
std::string BaudList(bool markDefault)
{
    std::string list;
    for (size_t i = 0; i < LINK_BAUD_COUNT; i++) {
        // Only the unmarked list, used in the error message for --baud, puts "or" before its last
        // rate; the marked one in the usage has commas throughout.
        if (i > 0)
            list += i + 1 == LINK_BAUD_COUNT && !markDefault ? " or " : ", ";
        list += std::to_string(LINK_BAUD_RATES[i]);
        // The default is read from a freshly constructed SERIALOPTIONS, so the mark follows when
        // the default there changes.
        if (markDefault && LINK_BAUD_RATES[i] == (uint32_t)SERIALOPTIONS().baud)
            list += " (default)";
    }
    return list;
}

std::string MakeUsage()
{
    // Default-constructed options supply the addresses and the rate shown, the same values
    // ParseArguments starts from.
    LINKOPTIONS defaults;
    std::string profiles;
    for (unsigned i = 0; i < gameRowCount; i++)
        profiles += std::string(i ? ", " : "") + gameRows[i].name + " as " + gameRows[i].program;
    // Relies on the table running from the fastest rate to the slowest; in another order the two
    // examples in the text would be wrong.
    unsigned long fastest = LINK_BAUD_RATES[0], slowest = LINK_BAUD_RATES[LINK_BAUD_COUNT - 1];
    // The examples as the system names them.
    std::string ini = std::string(DosFolderExample()) + gameRows[0].program + ".INI";
    // The arguments must stay in the order and of the types of the conversions in usageFormat. The
    // profile list is passed twice, for the synopsis and for the --profile line. The temporary
    // strings behind the c_str() calls live until Format has returned.
    return Format(usageFormat, ListProfiles("", "|", "|").c_str(),
                  FormatHostPort(defaults.listen.host, defaults.listen.port).c_str(),
                  FormatHostPort(defaults.dosbox.host, defaults.dosbox.port).c_str(), SerialPortExample(),
                  BaudList(true).c_str(), MIN_RATE, MAX_RATE, defaults.rate, SERIAL_LINE_SHARE,
                  SerialFrameRate(fastest), fastest, SerialFrameRate(slowest), slowest,
                  ListProfiles("", "|", "|").c_str(), profiles.c_str(), ini.c_str(), PUCK_SCALE_MAX,
                  PUCK_SCALE_DEFAULT);
}

}  // namespace

const char* UsageText()
{
    // Built at the first call and kept for the rest of the run, so the pointer handed out stays
    // valid and callers must not free it.
    static const std::string usage = MakeUsage();
    return usage.c_str();
}

// Splits HOST:PORT and writes *result only when both halves are good, so a refused text leaves the
// caller's default in place. allowZero decides whether port 0 passes; ParseArguments allows it for
// --listen but not for --dosbox.
bool ParseHostPort(const std::string& text, bool allowZero, HOSTPORT* result)
{
    // The last colon is the one before the port; the colons inside a bracketed IPv6 address stay
    // with the host.
    size_t colon = text.rfind(':');
    if (colon == std::string::npos)
        return false;
    std::string host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    else if (host.find(':') != std::string::npos)
        return false;  // an IPv6 address needs its brackets
    // This is the one name accepted. It has to be replaced before the check below, which takes
    // numeric addresses only.
    if (host == "localhost")
        host = "127.0.0.1";
    long port;
    // The port is read as a long and limited to 65535 here, so the cast to uint16_t below loses
    // nothing.
    if (!IsNumericAddress(host) || !ReadWhole(text.substr(colon + 1), allowZero ? 0 : 1, 65535, &port))
        return false;
    result->host = host;
    result->port = (uint16_t)port;
    return true;
}

// Reads the whole command line into a local copy and hands it over only with ARGS_RUN; after any
// other result *options is as it was. In the returns of the form `*problem = text, ARGS_BAD` the
// assignment is done first and the value after the comma is returned. A repeated --rate, --listen
// or similar option replaces the earlier value.
int ParseArguments(int argc, const char* const* argv, LINKOPTIONS* options, std::string* problem)
{
    LINKOPTIONS parsed;
    bool dosbox = false, rateGiven = false;  // --dosbox and --rate given
    for (int i = 1; i < argc; i++) {
        std::string name = argv[i], value;
        size_t equals = name.find('=');
        // Only names starting with "--" are split, at the first equals sign: "--baud=9600" becomes
        // "--baud" and "9600", and a value may contain further equals signs. "-h=1" stays whole
        // and ends up as an unknown option.
        bool inlineValue = name.compare(0, 2, "--") == 0 && equals != std::string::npos;
        if (inlineValue) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
        }
        // "/?", the Windows habit, as well.
        if (name == "--help" || name == "-h" || name == "/?") {
            if (inlineValue)
                return *problem = "--help takes no value", ARGS_BAD;
            // Ends the parsing at once: a mistake before --help is still reported, one after it is
            // not looked at, and the checks between options are skipped.
            return ARGS_HELP;
        }
        if (name == "--version") {
            if (inlineValue)
                return *problem = "--version takes no value", ARGS_BAD;
            return ARGS_VERSION;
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
        // These names are handled by the three Parse...Option functions below. A new option there
        // must be listed here too, or the next test refuses it as unknown.
        bool live = name == "--profile" || name == "--ini" || name == "--puck" || name == "--puck-scale" ||
                    name == "--puck-buttons" || name == "--serial" || name == "--baud";
        // Tested before a value is fetched, so a misspelt option at the end of the line is called
        // unknown rather than said to need a value.
        if (!live && name != "--listen" && name != "--dosbox" && name != "--rate" && name != "--scale" &&
            name != "--invert")
            return *problem = "unknown option " + name + " (see --help)", ARGS_BAD;
        if (!inlineValue) {
            if (i + 1 >= argc)
                return *problem = name + " needs a value", ARGS_BAD;
            // The next argument is taken whatever it looks like: in "--rate --quiet" the value is
            // "--quiet", which then fails as a number. Advancing i keeps it from being read as an
            // option of its own.
            value = argv[++i];
        }
        if (live) {
            // Each function answers 1 for an option it took, 0 for one that is not its own and -1
            // for a bad value with *problem set. Only a 0 passes the option on to the next.
            int taken = ParseShowOption(name, value, &parsed.show, problem);
            if (taken == 0)
                taken = ParsePuckOption(name, value, &parsed.puck, problem);
            if (taken == 0)
                taken = ParseSerialOption(name, value, &parsed.serial, problem);
            if (taken == 0)
                return *problem = "unknown option " + name + " (see --help)", ARGS_BAD;
            if (taken < 0)
                return ARGS_BAD;
        } else if (name == "--listen" || name == "--dosbox") {
            bool listen = name == "--listen";
            if (!ParseHostPort(value, listen, listen ? &parsed.listen : &parsed.dosbox))
                return *problem = name + " must be an IP address and port, HOST:PORT: " + value, ARGS_BAD;
            // parsed.dosbox has a default, so its content cannot tell whether the option was
            // given. CheckSerialOptions needs to know that to refuse it beside --serial.
            dosbox = dosbox || !listen;
        } else if (name == "--rate") {
            double rate;
            // The range test relies on ReadNumber refusing NaN, for which both comparisons would
            // be false.
            if (!ReadNumber(value, &rate) || rate < MIN_RATE || rate > MAX_RATE)
                return *problem = Format("--rate must be a number from %d to %d: ", MIN_RATE, MAX_RATE) + value,
                       ARGS_BAD;
            parsed.rate = rate;
            rateGiven = true;
        } else if (name == "--scale") {
            std::vector<std::string> parts = Split(value, ',');
            // The count is checked first, so parts[axis] exists for each axis the loop reaches.
            // Negative factors are allowed; a factor already stored when a later one fails is
            // dropped together with parsed.
            bool good = parts.size() == AXIS_COUNT;
            for (int axis = 0; good && axis < AXIS_COUNT; axis++)
                good = ReadNumber(parts[axis], &parsed.scale[axis]) && std::fabs(parsed.scale[axis]) <= SCALE_LIMIT;
            if (!good)
                return *problem =
                           Format("--scale must be three numbers Y,P,R from %d to %d: ", -SCALE_LIMIT, SCALE_LIMIT) +
                           value,
                       ARGS_BAD;
        } else {
            // Axes are only ever switched on: "yaw,yaw" means the same as "yaw", and several
            // --invert options add up. An empty part, as in "yaw,", matches no name and is
            // refused.
            for (const std::string& part : Split(value, ',')) {
                int axis = 0;
                while (axis < AXIS_COUNT && part != axisNames[axis])
                    axis++;
                if (axis == AXIS_COUNT)
                    return *problem = "--invert takes yaw, pitch and roll, comma-separated: " + value, ARGS_BAD;
                parsed.invert[axis] = true;
            }
        }
    }
    // These checks compare options with each other, so they wait until all are read; that way the
    // order on the command line does not matter. The first that fails sets the message.
    if (!CheckShowOptions(parsed.show, parsed.quiet, problem) || !CheckPuckOptions(parsed.puck, problem) ||
        !CheckSerialOptions(parsed.serial, dosbox, problem))
        return ARGS_BAD;
    // No more frames than the serial line carries: a --rate above it is
    // lowered, and said so; the default is lowered without a word.
    if (parsed.serial.on && parsed.rate > SerialFrameRate(parsed.serial.baud)) {
        // A non-zero askedRate is what makes RateNotice speak, so it is set only here and must be
        // saved before rate is overwritten.
        if (rateGiven)
            parsed.serial.askedRate = parsed.rate;
        parsed.rate = SerialFrameRate(parsed.serial.baud);
    }
    *options = parsed;
    return ARGS_RUN;
}

// Handles --profile and --ini, and leaves other names to the caller by returning 0. It does not
// look at whether --show was given, since that may still follow; CheckShowOptions does.
int ParseShowOption(const std::string& name, const std::string& value, SHOWOPTIONS* options, std::string* problem)
{
    if (name == "--profile") {
        // The length is tested first, so value[0] is read only from a text of exactly one
        // character.
        if (value.size() != 1 || !FindGameRow(value[0]))
            return *problem = "--profile must be " + ListProfiles("", ", ", " or ") + ": " + value, -1;
        options->profile = value[0];
        return 1;
    }
    if (name == "--ini") {
        if (value.empty())
            return *problem = "--ini needs a file name", -1;
        options->ini = value;
        options->haveIni = true;
        return 1;
    }
    return 0;
}

// Needs the finished command line. A profile of 0 means that none was given, which is why --ini
// has a separate haveIni flag while the profile needs none.
bool CheckShowOptions(const SHOWOPTIONS& options, bool quiet, std::string* problem)
{
    if (options.on && quiet)
        return *problem = "--show and --quiet exclude each other", false;
    if (!options.on && (options.profile || options.haveIni))
        return *problem = std::string(options.profile ? "--profile" : "--ini") + " goes with --show", false;
    if (options.on && !options.profile)
        return *problem = "--show needs " + ListProfiles("--profile ", ", ", " or "), false;
    return true;
}

// Returns 1, 0 or -1 as ParseShowOption does. After -1 the buttons may be partly overwritten, so
// the caller must discard the options, as ParseArguments does.
int ParsePuckOption(const std::string& name, const std::string& value, PUCKOPTIONS* options, std::string* problem)
{
    if (name == "--puck") {
        if (value != "gamepad")
            return *problem = "--puck takes gamepad: " + value, -1;
        options->gamepad = true;
        return 1;
    }
    if (name == "--puck-scale") {
        long units = 0;
        if (!ReadWhole(value, 1, PUCK_SCALE_MAX, &units))
            return *problem = Format("--puck-scale must be a whole number from 1 to %d: ", PUCK_SCALE_MAX) + value, -1;
        options->scale = (int)units;
        options->haveScale = true;
        return 1;
    }
    if (name == "--puck-buttons") {
        std::vector<std::string> parts = Split(value, ',');
        bool good = parts.size() == PUCK_BUTTONS;
        for (int i = 0; good && i < PUCK_BUTTONS; i++) {
            int button = ControllerButton(parts[i]);
            good = button >= 0;
            // Compares with the buttons already stored: for "a,b,a" the third equals buttons[0]
            // and the list is refused. Comparing the numbers rather than the names also catches
            // two names for one button.
            for (int j = 0; good && j < i; j++)
                good = options->buttons[j] != button;
            options->buttons[i] = button;
        }
        if (!good)
            return *problem = "--puck-buttons must be three different controller buttons (a, b, x, y, back, start, "
                              "leftshoulder, ...): " +
                              value,
                   -1;
        options->haveButtons = true;
        return 1;
    }
    return 0;
}

bool CheckPuckOptions(const PUCKOPTIONS& options, std::string* problem)
{
    // The have flags record that an option was typed, so --puck-scale without --puck is refused
    // even when it repeats the default.
    if (!options.gamepad && (options.haveScale || options.haveButtons))
        return *problem =
                   std::string(options.haveScale ? "--puck-scale" : "--puck-buttons") + " goes with --puck gamepad",
               false;
    return true;
}

// Returns 1, 0 or -1 as ParseShowOption does, and changes the options only when it returns 1.
// Whether the device exists is not tested here.
int ParseSerialOption(const std::string& name, const std::string& value, SERIALOPTIONS* options, std::string* problem)
{
    if (name == "--serial") {
        if (value.empty())
            return *problem = "--serial needs a device name", -1;
        // What the status line and the messages show is what the system
        // opens: no control characters, no bytes a terminal would take for
        // something else.
        for (char c : value)
            if (c < 0x20 || c > 0x7E)
                return *problem = "--serial takes a device name in printable ASCII characters", -1;
        options->on = true;
        options->device = value;
        return 1;
    }
    if (name == "--baud") {
        long baud = 0;
        const uint32_t* end = LINK_BAUD_RATES + LINK_BAUD_COUNT;
        // ReadWhole's limit keeps the cast to uint32_t exact; the table then decides. 19201 is a
        // good number but not in the table, so find returns end and it is refused.
        if (!ReadWhole(value, 1, 999999, &baud) || std::find(LINK_BAUD_RATES, end, (uint32_t)baud) == end)
            return *problem = "--baud must be " + BaudList(false) + ": " + value, -1;
        options->baud = baud;
        options->haveBaud = true;
        return 1;
    }
    return 0;
}

// dosbox says whether --dosbox was typed, not whether an address is set, because the default
// address is there in any case.
bool CheckSerialOptions(const SERIALOPTIONS& options, bool dosbox, std::string* problem)
{
    if (options.on && dosbox)
        return *problem = "--dosbox and --serial exclude each other", false;
    if (!options.on && options.haveBaud)
        return *problem = "--baud goes with --serial", false;
    return true;
}

std::string RateNotice(const LINKOPTIONS& options)
{
    // askedRate stays zero unless ParseArguments lowered a rate the user had typed, so the empty
    // string means there is nothing to tell.
    if (!options.serial.askedRate)
        return "";
    char line[120];
    // Expects options as ParseArguments left them, with rate already at the lowered value.
    // snprintf cuts a text too long for the buffer instead of writing past it.
    snprintf(line, sizeof line, "--rate %g lowered to %g, the most frames a second at %ld baud",
             options.serial.askedRate, options.rate, options.serial.baud);
    return line;
}

std::string FormatLineTarget(const LINKOPTIONS& options)
{
    // The target is taken from DescribeLine, so the serial and DOSBox cases are not told apart
    // here.
    return DescribeLine(options).target;
}

// The port is a parameter of its own because --listen accepts port 0, with which the system picks
// one; options.listen.port would then show 0. The caller passes the port to be shown.
std::string FormatFirstLine(const LINKOPTIONS& options, uint16_t listenPort)
{
    return "zavilink: from UDP " + FormatHostPort(options.listen.host, listenPort) + " to " +
           FormatLineTarget(options) + "; Ctrl-C ends";
}
