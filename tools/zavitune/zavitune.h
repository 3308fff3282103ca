// zavitune: replays a trace of tracker readings through the bridge's own
// translation on the host and shows what the game would receive.
#ifndef ZAVI_ZAVITUNE_H
#define ZAVI_ZAVITUNE_H

#include <ostream>

// The whole tool. argv[0] is the program name, as for main. The CSV goes
// to out when no --csv file is given; usage goes to out, error lines to
// err. The INI parser's own lines and the "pause" key go through the
// stand-ins (standinCapture decides where its lines end up; the tool itself
// leaves it as the caller set it). Returns the exit status: 0 on success,
// 2 on bad arguments, bad trace input, a file that cannot be read or
// written, an output it refuses or standard output that fails; then no
// output file has been changed.
int ZaviTune(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

#endif
