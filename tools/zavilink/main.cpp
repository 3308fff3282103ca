// zavilink: carries head poses from a UDP pose sender (opentrack's "UDP
// over network" output) to the serial-fed DOS driver ZAVISER, through the
// TCP port of DOSBox's emulated null-modem line or a real serial port.
//
// From the top: the command line (cli.h) fills the settings (options.h);
// the link (link.h) carries the poses (pose.h) as frames and shows its
// status line (status.h); the live view (show.h) and the gamepad puck
// (gamepad.h) run on the link's event loop.
#include <cstdio>
#include <iostream>
#include <mutex>
#include "cli.h"
#include "gamepad.h"
#include "os.h"
#include "link.h"
#include "output.h"
#include "show.h"
#include "status.h"
#include "version.h"

namespace {

// The link a request to stop ends, while it runs; a request that comes
// before it is noted and ends it as soon as it is there.
std::mutex stopLock;
LINK* linkToStop = nullptr;
bool stopAsked = false;

void StopOnItsThread(LINK* link)
{
    asio::post(link->io, [link] {
        if (!link->stopping)
            StopLink(link);
    });
}

// Ctrl-C and the other requests to stop (os.h), on a thread of their
// own.
void TakeStopRequest()
{
    std::lock_guard<std::mutex> hold(stopLock);
    stopAsked = true;
    if (linkToStop)
        StopOnItsThread(linkToStop);
}

// The link the requests end from now on; none when null.
void StopOnRequest(LINK* link)
{
    std::lock_guard<std::mutex> hold(stopLock);
    linkToStop = link;
    if (link && stopAsked)
        StopOnItsThread(link);
}

// Whether everything written to standard output so far got there: the
// stream, the C stream under it, and the bridge's own writes of the INI
// file's lines (--show).
bool OutputWritten()
{
    std::cout.flush();
    return std::cout && std::fflush(stdout) == 0 && !std::ferror(stdout) && ShowOutputWritten();
}

// How long the end waits for what the writer still holds: a console that
// has stopped taking output gets that long to go on.
const std::chrono::milliseconds outputPatience(2000);

// A message, in lines that fit the console (FitLines).
void Say(std::ostream& stream, const std::string& message)
{
    stream << FitLines(message) << std::endl;
}

int OutputLost()
{
    Say(std::cerr, "zavilink: cannot write standard output");
    return 2;
}

// Exit status 3: the UDP port poses come in on is taken.
const int EXIT_PORT_IN_USE = 3;

int Run(int argc, char** argv)
{
    // A closed pipe on standard output is a failed write, seen and
    // reported, not the end of the process without its totals.
    IgnoreClosedPipes();
    LINKOPTIONS options;
    std::string problem;
    switch (ParseArguments(argc, argv, &options, &problem)) {
    case ARGS_HELP:
        std::cout << UsageText();
        return OutputWritten() ? 0 : OutputLost();
    case ARGS_VERSION:
        std::cout << "zavilink " ZAVI_VERSION "\n";
        return OutputWritten() ? 0 : OutputLost();
    case ARGS_BAD:
        Say(std::cerr, "zavilink: " + problem);
        return 2;
    }
    std::string warning;
    if (options.show.on && !StartShow(options.show, &problem, &warning)) {
        Say(std::cerr, "zavilink: " + problem);
        return 2;
    }
    if (!warning.empty())
        Say(std::cerr, "zavilink: warning: " + warning);
    if (!RateNotice(options).empty())
        Say(std::cerr, "zavilink: " + RateNotice(options));
    CONSOLEMODE console;
    if (options.show.on && !EnableEscapeSequences(&console)) {
        Say(std::cerr, "zavilink: --show needs a console that understands ANSI escape sequences "
                       "(Windows 10 or later)");
        return 2;
    }
    // A click in the console, which would select text and hold every
    // write, holds none while zavilink runs.
    KeepConsoleFromFreezing(&console);
    // Before any thread starts (SDL's, with the gamepad, and the writer's).
    CatchStopRequests(TakeStopRequest);
    // From here on standard output and standard error are written on a
    // thread of their own: a console or a pipe that stops taking them
    // holds no pose back.
    OUTPUT* output = StartOutput();
    std::ostream& out = *OutputOut(output);
    LINK link;
    link.console.problems = OutputErr(output);
    GAMEPAD* gamepad = nullptr;
    if (!OpenLink(&link, options, options.quiet ? nullptr : &out, &problem) ||
        (options.puck.gamepad && !(gamepad = OpenGamepad(&link, &problem)))) {
        Say(*link.console.problems, "zavilink: " + problem);
        FinishOutput(output, outputPatience);
        RestoreConsole(console);
        return link.listenTaken ? EXIT_PORT_IN_USE : 2;
    }
    SHOWVIEW view;
    if (options.show.on)
        StartShowView(&view, &link);
    bool fineTimer = BeginFineTimer();
    StopOnRequest(&link);
    Say(out, FormatFirstLine(options, ListenPort(&link)));
    // The link runs until it is stopped: by Ctrl-C, or because standard
    // output (the line above, the status line, the view) could not be
    // written, which is looked at twice a second, --quiet or not.
    asio::steady_timer outputWatch(link.io);
    RunEvery(&link, &outputWatch, std::chrono::milliseconds(500), [&link, &out] {
        if (OutputFailed(&out))
            StopLink(&link);
    });
    RunLink(&link);
    StopOnRequest(nullptr);
    if (fineTimer)
        EndFineTimer();
    CloseGamepad(gamepad);
    RestoreConsole(console);
    Say(out, FormatTotals(&link));
    if (FinishOutput(output, outputPatience) && OutputWritten())
        return std::cerr ? 0 : 2;
    // The totals go where they can still be read. A write to standard
    // output that never ended is left waiting: it holds nothing these
    // need.
    OutputLost();
    Say(std::cerr, FormatTotals(&link));
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!OpenMissingStandardStreams())
        return 2;
    int status = Run(argc, argv);
    // Started by a double-click, its window would close at once with
    // whatever it said last: it stays until a key is pressed.
    WaitForKeyIfWindowIsOwn();
    return status;
}
