// The line's life as the link sees it: opened (line.h's transport), tried
// again every half second while it cannot be, read for the driver's
// reports while open (link_report.h), and opened afresh when it breaks or
// goes away (DOSBox closed it, the serial port's adapter was unplugged).
#ifndef ZAVI_LINK_CONNECT_H
#define ZAVI_LINK_CONNECT_H

#include <asio.hpp>
#include <string>
#include "line.h"
#include "link_base.h"

struct LINKCONNECTION {
    explicit LINKCONNECTION(asio::io_context* io) : retryTimer(*io)
    {
    }
    LINE line;  // what the frames go out on (line.h)
    asio::steady_timer retryTimer;
    unsigned generation = 0;            // one per attempt to open the line; older handlers do nothing
    bool connected = false;             // the line is open (the connection made, the port opened)
    std::string openProblem;            // why the line last failed to open, as reported
    LINKCLOCK::time_point waitingFrom;  // since when the line has been waiting (not open)
};

// Opens the line; once open, nothing is out on it yet, and the newest
// pose and puck go out at once. One that cannot be opened is tried again
// later.
void Connect(LINK* link);

// The line broke: it is closed, and opened again later.
void Disconnect(LINK* link);

// Closes the line, if open.
void CloseLine(LINKCONNECTION* connection);

#endif
