// zavilink: carries head poses from a UDP pose sender (opentrack's "UDP
// over network" output) to the serial-fed DOS driver ZAVISER, through the
// TCP port of DOSBox's emulated null-modem line or a real serial port.
//
// From the top: the command line (cli.h) fills the settings (options.h);
// the link (link.h) carries the poses (pose.h) as frames and shows its
// status line (status.h); the live view (show.h) and the gamepad puck
// (gamepad.h) run on the link's event loop.
#include <csignal>
#include <cstdio>
#include <iostream>
#ifndef _WIN32
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif
#include "cli.h"
#include "gamepad.h"
#include "host.h"
#include "link.h"
#include "show.h"

namespace {

// Opens standard input, output and error on the null device where they
// are closed, before any socket or Asio's own descriptors could take
// their numbers and receive the status text. False when that fails.
bool OpenStandardDescriptors()
{
#ifndef _WIN32
    for (int fd = 0; fd <= 2; fd++)
        // The lowest free number is fd, the ones below being open.
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF && open("/dev/null", fd ? O_WRONLY : O_RDONLY) != fd)
            return false;
#endif
    return true;
}

// Whether everything written to standard output so far got there: the
// stream, the C stream under it, and the bridge's own writes of the INI
// file's lines (--show).
bool OutputWritten()
{
    std::cout.flush();
    return std::cout && std::fflush(stdout) == 0 && !std::ferror(stdout) && !hostWriteFailed;
}

int OutputLost()
{
    std::cerr << "zavilink: cannot write standard output" << std::endl;
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (!OpenStandardDescriptors())
        return 2;
#ifdef SIGPIPE
    // A closed pipe on standard output is a failed write, seen and
    // reported, not the end of the process without its totals.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    LINKOPTIONS options;
    std::string problem;
    switch (ParseArguments(argc, argv, &options, &problem)) {
    case ARGS_HELP:
        std::cout << UsageText();
        return OutputWritten() ? 0 : OutputLost();
    case ARGS_BAD:
        std::cerr << "zavilink: " << problem << "\n";
        return 2;
    }
    std::string warning;
    if (options.show.on && !StartShow(options.show, &problem, &warning)) {
        std::cerr << "zavilink: " << problem << "\n";
        return 2;
    }
    if (!warning.empty())
        std::cerr << "zavilink: warning: " << warning << "\n";
    if (!RateNotice(options).empty())
        std::cerr << "zavilink: " << RateNotice(options) << "\n";
    LINK link;
    if (!OpenLink(&link, options, options.quiet ? nullptr : &std::cout, &problem) ||
        (options.puck.gamepad && !OpenGamepad(&link, &problem))) {
        std::cerr << "zavilink: " << problem << "\n";
        return 2;
    }
    if (options.show.on)
        StartShowView(&link);
    // Ctrl-C is taken from the line that offers it on.
    asio::signal_set signals(link.io, SIGINT, SIGTERM);
    signals.async_wait([&link](const asio::error_code& error, int) {
        if (!error)
            StopLink(&link);
    });
    std::cout << "zavilink: poses from UDP " << FormatHostPort(options.listen.host, ListenPort(&link))
              << ", frames to " << FormatLineTarget(options) << "; Ctrl-C ends" << std::endl;
    // The link runs until it is stopped: by Ctrl-C, or because the status
    // line or the view could not be written (then the wait for Ctrl-C is
    // cancelled here). It does not start when the line above was lost.
    if (OutputWritten()) {
        while (!link.stopping && link.io.run_one()) {
        }
        signals.cancel();
        RunLink(&link);  // what is left: the handlers StopLink cancelled
    }
    CloseGamepad(&link);
    if (OutputWritten()) {
        std::cout << FormatTotals(&link) << std::endl;
        if (OutputWritten())
            return std::cerr ? 0 : 2;
    }
    // The totals go where they can still be read.
    OutputLost();
    std::cerr << FormatTotals(&link) << std::endl;
    return 2;
}
