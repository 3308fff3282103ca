// zavilink: see zavilink.h and link.h.
#include <csignal>
#include <iostream>
#include "link.h"

int main(int argc, char** argv)
{
    LINKOPTIONS options;
    std::string problem;
    switch (ParseArguments(argc, argv, &options, &problem)) {
    case ARGS_HELP:
        std::cout << UsageText();
        return 0;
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
    LINK link;
    if (!OpenLink(&link, options, options.quiet ? nullptr : &std::cout, &problem) ||
        (options.puck.gamepad && !OpenGamepad(&link, &problem))) {
        std::cerr << "zavilink: " << problem << "\n";
        return 2;
    }
    std::cout << "zavilink: poses from UDP " << FormatHostPort(options.listen.host, ListenPort(&link))
              << ", frames to DOSBox at " << FormatHostPort(options.dosbox.host, options.dosbox.port)
              << "; Ctrl-C ends" << std::endl;
    asio::signal_set signals(link.io, SIGINT, SIGTERM);
    signals.async_wait([&link](const asio::error_code& error, int) {
        if (!error)
            StopLink(&link);
    });
    RunLink(&link);
    CloseGamepad(&link);
    std::cout << FormatTotals(&link) << std::endl;
    return 0;
}
