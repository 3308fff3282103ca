// The line's life; see link_connect.h.
#include "link_connect.h"
#include "link.h"
#include "output.h"

namespace {

const std::chrono::milliseconds retryInterval(500);

void ScheduleRetry(LINK* link)
{
    link->connection.retryTimer.expires_after(retryInterval);
    link->connection.retryTimer.async_wait([link](const asio::error_code& error) {
        if (!error && !link->stopping)
            Connect(link);
    });
}

void StartRead(LINK* link, unsigned generation)
{
    auto done = [link, generation](const asio::error_code& error, size_t count) {
        if (link->stopping || generation != link->connection.generation)
            return;
        // The line broke or went away: DOSBox closed it, the serial port's
        // adapter was unplugged.
        if (error) {
            Disconnect(link);
            return;
        }
        TakeLineBytes(link, count);
        StartRead(link, generation);
    };
    LINE* line = &link->connection.line;
    line->transport->readReports(line, link->reports.incoming.data(), link->reports.incoming.size(), done);
}

// The line is open: nothing is out on it yet, and the newest pose and
// puck go out at once.
void StartLine(LINK* link, unsigned generation)
{
    link->connection.connected = true;
    link->totals.connections++;
    StartReports(&link->reports);
    StartRead(link, generation);
    StartAfresh(link);
    TrySend(link);
}

// A line that cannot be opened is reported, when its transport reports
// that, once for each new reason (an adapter unplugged, a port another
// program holds, one the user may not open), below the status line,
// which goes on after it.
void ReportOpenProblem(LINK* link, const asio::error_code& error)
{
    // Windows ends its reasons with a full stop; they go mid-line here.
    std::string reason = error.message();
    while (!reason.empty() && (reason.back() == '.' || reason.back() == ' '))
        reason.pop_back();
    if (reason == link->connection.openProblem)
        return;
    link->connection.openProblem = reason;
    LINKCONSOLE* console = &link->console;
    if (!console->problems)
        return;
    if (console->status && console->statusLength) {
        *console->status << '\n' << std::flush;
        console->statusLength = 0;
    }
    if (link->riders.reportWritten)
        link->riders.reportWritten();
    *console->problems << FitLines("zavilink: cannot open " + link->connection.line.description.name + ": " + reason +
                                   " (trying again every half second)")
                       << std::endl;
}

}  // namespace

void Connect(LINK* link)
{
    LINKCONNECTION* connection = &link->connection;
    unsigned generation = ++connection->generation;
    connection->line.transport->open(&connection->line, [link, generation](const asio::error_code& error) {
        LINKCONNECTION* connection = &link->connection;
        if (link->stopping || generation != connection->generation)
            return;
        if (error) {
            if (connection->line.description.reportsOpenFailures)
                ReportOpenProblem(link, error);
            ScheduleRetry(link);
            return;
        }
        connection->openProblem.clear();
        StartLine(link, generation);
    });
}

void Disconnect(LINK* link)
{
    LINKCONNECTION* connection = &link->connection;
    CloseLine(connection);
    connection->connected = false;
    connection->waitingFrom = LINKCLOCK::now();
    link->pace.writing = false;
    connection->generation++;
    ScheduleRetry(link);
}

void CloseLine(LINKCONNECTION* connection)
{
    connection->line.transport->close(&connection->line);
}
