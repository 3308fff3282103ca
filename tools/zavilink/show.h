// zavilink --show: a terminal view of what the game would receive from
// the current pose, computed by the bridge's own core on the
// stand-ins (bridge_run.h), one request per refresh.
#ifndef ZAVI_SHOW_H
#define ZAVI_SHOW_H

#include <stddef.h>
#include <stdint.h>
#include <asio.hpp>
#include <optional>
#include <string>
#include <vector>
#include "bridge_run.h"
#include "options.h"

// Sets the bridge up as the deliverable of the profile does, with the INI
// file over the defaults (its lines go to standard output and error, as
// the bridge writes them). Returns false with *problem when the INI file
// cannot be opened; *warning is set when a read error cut it short.
bool StartShow(const SHOWOPTIONS& options, std::string* problem, std::string* warning);

enum { SHOW_BAR_CELLS = 24 };

// One refresh: a request served with this reading, and the view of its
// result. The lines are at most 78 columns wide.
std::vector<std::string> ShowReading(char profile, const STANDINREADING& reading);

// The view of one result, the block's buttonmap naming the slots.
std::vector<std::string> DrawView(char profile, const STANDINREADING& reading, const POLLRESULT& result,
                                  const uint8_t (*buttonmap)[2]);

// Terminal text that draws lines over the previousLines lines drawn last
// (the cursor is left below them), clearing what is left of each line and,
// when there are fewer lines now, the ones below. On a terminal of
// `columns` columns (0: not known) each line is cut short of the last
// column, so that none wraps and the drawing stays in place whatever the
// width.
std::string RedrawInPlace(const std::vector<std::string>& lines, size_t previousLines, size_t columns = 0);

struct LINK;

// The live view on the link: what it last drew, and the status line and
// hint it draws below the game's view.
struct SHOWVIEW {
    LINK* link = nullptr;
    std::optional<asio::steady_timer> timer;  // its refreshes
    std::string statusLine;                   // the newest status line
    std::string hintLine;                     // and the waiting hint above it, if any
    size_t shownLines = 0;                    // lines drawn last, which the next drawing goes back over
};

// What one refresh draws: a request served with the view's link's newest
// pose and puck (ShowReading), the hint in lines that fit (FitColumns) and
// the newest status line below it.
std::vector<std::string> ViewLines(const SHOWVIEW* view);

// Refreshes the view on the link's status stream 20 times a second, one
// request each, with the link's status line as its last line, until
// StopLink. The view takes the status line from the link from now on.
void StartShowView(SHOWVIEW* view, LINK* link);

// Whether every line StartShow had the bridge write (the INI file's, to
// standard output and error) got there.
bool ShowOutputWritten();

#endif
