// zavilink's link: opening, running and stopping it; see link.h.
#include "link.h"
#include <algorithm>

namespace {

const std::chrono::milliseconds statusInterval(500);

}  // namespace

void RunEvery(LINK* link, asio::steady_timer* timer, std::chrono::milliseconds interval, std::function<void()> action)
{
    std::vector<asio::steady_timer*>& ticking = link->ticking;
    // RunEvery comes back here after each tick, so the timer is listed only once. StopLink goes
    // through these pointers, so a listed timer must live until then.
    if (std::find(ticking.begin(), ticking.end(), timer) == ticking.end())
        ticking.push_back(timer);
    timer->expires_after(interval);
    timer->async_wait([link, timer, interval, action](const asio::error_code& error) {
        // A tick already queued when the timer is cancelled still arrives without an error;
        // stopping catches that one.
        if (error || link->stopping)
            return;
        action();
        // The next interval counts from the end of action: 500 ms with an action of 20 ms ticks
        // every 520 ms.
        RunEvery(link, timer, interval, action);
    });
}

bool OpenLink(LINK* link, const LINKOPTIONS& options, std::ostream* status, std::string* problem)
{
    return OpenLinkOn(link, options, MakeLine(&link->io, options), status, problem);
}

bool OpenLinkOn(LINK* link, const LINKOPTIONS& options, LINE line, std::ostream* status, std::string* problem)
{
    link->options = options;
    link->console.status = status;
    // Comes first, so a port that cannot be had returns before the line or a timer is started.
    if (!ListenForPoses(&link->intake, options.listen, &link->listenTaken, problem))
        return false;
    ResetFrameDecoder(&link->reports.decoder);
    link->connection.line = line;
    LINKCLOCK::time_point now = LINKCLOCK::now();
    link->pace.lastSend = now - std::chrono::seconds(1);
    link->connection.waitingFrom = link->intake.startedAt = now;
    link->pace.answeredAt = link->pace.lossSeenAt = now - std::chrono::hours(1);
    StartReceive(link);
    // From the event loop: what a line that cannot be opened says comes
    // after what the caller says first.
    asio::post(link->io, [link] {
        if (!link->stopping)
            Connect(link);
    });
    RunEvery(link, &link->statusTimer, statusInterval, [link] { ShowStatus(link); });
    return true;
}

void RunLink(LINK* link)
{
    link->io.run();
}

void StopLink(LINK* link)
{
    // Set before the closes: their aborted handlers run later, and a read's would otherwise
    // disconnect and schedule a retry, which keeps RunLink from returning.
    link->stopping = true;
    asio::error_code ignored;
    link->intake.udp.close(ignored);
    // No transport is set when OpenLinkOn failed at the UDP port.
    if (link->connection.line.transport)
        CloseLine(&link->connection);
    link->connection.retryTimer.cancel();
    link->pace.sendTimer.cancel();
    for (asio::steady_timer* timer : link->ticking)
        timer->cancel();
    if (link->console.status && link->console.statusLength)
        *link->console.status << '\n' << std::flush;
}
