// zavilink's command line: what it reads into the settings (options.h),
// and its usage text. The parts below it (the link and what runs on it)
// never read the command line themselves.
#ifndef ZAVI_CLI_H
#define ZAVI_CLI_H

#include <stdint.h>
#include <string>
#include <vector>
#include "options.h"

enum { ARGS_RUN, ARGS_HELP, ARGS_VERSION, ARGS_BAD };

// Reads the command line (argv[0] is the program name). Returns ARGS_RUN
// with *options filled in, ARGS_HELP for --help, ARGS_VERSION for
// --version, or ARGS_BAD with a one-line description of the problem in
// *problem.
int ParseArguments(int argc, const char* const* argv, LINKOPTIONS* options, std::string* problem);

// The usage text printed by --help.
const char* UsageText();

// The parts of text between separators; the whole text when it has none.
std::vector<std::string> Split(const std::string& text, char separator);

// HOST:PORT, or [HOST]:PORT for an IPv6 address; "localhost" stands for
// 127.0.0.1. Returns false, *result untouched, when it is not of that
// form, the address is not one Asio reads back as the same text, or the
// port is out of range (0 is allowed only when allowZero).
bool ParseHostPort(const std::string& text, bool allowZero, HOSTPORT* result);

// The view's options, given their name and value: --profile NAME (a game
// profile's letter, profiles.h) and --ini FILE. Returns 1 when name is
// one of them (and then *problem holds the reason when the value is bad:
// returns -1), 0 when it is not.
int ParseShowOption(const std::string& name, const std::string& value, SHOWOPTIONS* options, std::string* problem);

// After the whole command line: --profile and --ini belong with --show,
// --show needs a profile and a status line (no --quiet). Returns false
// with a one-line *problem.
bool CheckShowOptions(const SHOWOPTIONS& options, bool quiet, std::string* problem);

// The puck's options, given their name and value: --puck gamepad,
// --puck-scale UNITS, --puck-buttons B1,B2,B3. Returns 1 when name is one
// of them, -1 with *problem when its value is bad, 0 when it is not one.
int ParsePuckOption(const std::string& name, const std::string& value, PUCKOPTIONS* options, std::string* problem);

// After the whole command line: --puck-scale and --puck-buttons go with
// --puck gamepad. Returns false with a one-line *problem.
bool CheckPuckOptions(const PUCKOPTIONS& options, std::string* problem);

// The serial line's options, given their name and value: --serial DEVICE
// and --baud N. Returns 1 when name is one of them, -1 with *problem when
// its value is bad, 0 when it is not one.
int ParseSerialOption(const std::string& name, const std::string& value, SERIALOPTIONS* options, std::string* problem);

// After the whole command line: --baud goes with --serial, which excludes
// --dosbox (dosbox: it was given). Returns false with a one-line *problem.
bool CheckSerialOptions(const SERIALOPTIONS& options, bool dosbox, std::string* problem);

// The line saying that --rate was lowered to what the serial line
// carries; empty when it was not.
std::string RateNotice(const LINKOPTIONS& options);

// Where the frames go, as zavilink's first line says it: "DOSBox at
// 127.0.0.1:7333", "/dev/ttyUSB0 at 115200 baud".
std::string FormatLineTarget(const LINKOPTIONS& options);

// zavilink's first line, poses taken on the UDP port listenPort: "zavilink:
// from UDP 127.0.0.1:4242 to DOSBox at 127.0.0.1:7333; Ctrl-C ends".
std::string FormatFirstLine(const LINKOPTIONS& options, uint16_t listenPort);

#endif
