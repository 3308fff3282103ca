// zavilink's link; see link.h.
#include "link.h"
#include <algorithm>
#include <cstdio>
#include "hostos.h"
#include "output.h"

namespace {

using std::chrono::duration;
using std::chrono::milliseconds;

const milliseconds retryInterval(500);
const milliseconds statusInterval(500);
// How long a pose counts as live after it came: frames repeat it as live
// until then, and a new connection is sent it. A second keeps a slow
// sender's poses (a phone app sending a few a second) live between them,
// longer than the driver's half second; a sender that stopped is shown as
// not live a second later.
const milliseconds poseFreshFor(1000);
const size_t latencySamplesKept = 1000000;
const size_t otherSendersKept = 32;
// Datagrams read at most at one go, after the one that came: more than a
// system's receive buffer holds of poses.
const unsigned drainedMost = 1024;

void Connect(LINK* link);
void TrySend(LINK* link);

// A sender that tracks nothing may send poses of exact zeros; nobody holds
// a head that still.
bool IsZeroPose(const POSE& pose)
{
    return pose.x == 0 && pose.y == 0 && pose.z == 0 && pose.yaw == 0 && pose.pitch == 0 && pose.roll == 0;
}

// text, with blanks where a longer line written over stood before.
std::string Overwriting(std::string text, size_t previousLength)
{
    if (text.size() < previousLength)
        text.append(previousLength - text.size(), ' ');
    return text;
}

void ScheduleRetry(LINK* link)
{
    link->retryTimer.expires_after(retryInterval);
    link->retryTimer.async_wait([link](const asio::error_code& error) {
        if (!error && !link->stopping)
            Connect(link);
    });
}

void CloseLine(LINK* link)
{
    link->line.transport->close(&link->line);
}

void Disconnect(LINK* link)
{
    CloseLine(link);
    link->connected = false;
    link->waitingFrom = LINKCLOCK::now();
    link->writing = false;
    link->generation++;
    ScheduleRetry(link);
}

// Frames sent and not yet acknowledged.
unsigned Unacknowledged(const LINK* link)
{
    return (uint16_t)(link->nextSeq - 1 - link->acknowledged);
}

// Nothing is out any more: what was sent is taken as lost, the newest
// pose (while it is live) and the puck go out next.
void StartAfresh(LINK* link)
{
    link->acknowledged = (uint16_t)(link->nextSeq - 1);
    link->probeAfter = milliseconds(PROBE_FIRST_MS);
    link->probing = false;
    if (link->havePose && LINKCLOCK::now() - link->poseTime < poseFreshFor)
        link->fresh = true;
    link->puckPending = link->puck.present;
}

// A report from the driver: it acknowledges its frame and every one
// before it (one outside the frames out is an old report, and means
// nothing), and with echo on names the frame of the reading it served. A
// driver just loaded got none of the frames out.
void TakeReport(LINK* link, const LINKFRAME& frame)
{
    if (!(frame.flags & FRAME_REPORT) || (frame.flags & ~FRAME_REPORT_FLAGS))
        return;
    link->lastReport = LINKCLOCK::now();
    if (frame.flags & FRAME_LOADED) {
        StartAfresh(link);
        TrySend(link);
        return;
    }
    unsigned newly = (uint16_t)(frame.seq - link->acknowledged);
    if (newly >= 1 && newly <= Unacknowledged(link)) {
        // The first report since the window closed acknowledges a probe:
        // the window's frames, or the reports of them, were lost on the
        // way. (A receiver that was only stopped reports the window's
        // frames first, as it takes them.)
        if (link->probing && (uint16_t)(frame.seq - link->firstProbe) < 0x8000)
            link->lossSeenAt = link->lastReport;
        link->probing = false;
        link->acknowledged = frame.seq;
        link->waitingSince = LINKCLOCK::now();
        link->probeAfter = milliseconds(PROBE_FIRST_MS);
        TrySend(link);
    }
    if (!(frame.flags & FRAME_SERVED) || !link->awaitingEcho[frame.served])
        return;
    link->awaitingEcho[frame.served] = false;
    link->totals.echoes++;
    if (link->totals.latencies.size() < latencySamplesKept) {
        duration<double, std::milli> age = LINKCLOCK::now() - link->sentPoseTime[frame.served];
        link->totals.latencies.push_back(age.count());
    }
}

// The count bytes just read into incoming: the driver's reports, and what
// the decoder counts of what was no valid frame, noted when it grows.
// Anything that comes shows that the driver is there and reading: the
// next probe waits PROBE_FIRST_MS again.
void TakeLineBytes(LINK* link, size_t count)
{
    if (count) {
        link->answeredAt = LINKCLOCK::now();
        link->probeAfter = milliseconds(PROBE_FIRST_MS);
    }
    for (size_t i = 0; i < count; i++) {
        LINKFRAME frame;
        if (FeedFrameDecoder(&link->decoder, link->incoming[i], &frame))
            TakeReport(link, frame);
    }
    if (link->decoder.otherVersion != link->otherVersionCount) {
        link->otherVersionCount = link->decoder.otherVersion;
        link->otherVersionAt = LINKCLOCK::now();
    }
    uint32_t damaged = link->decoder.damaged + link->decoder.noise;
    if (damaged != link->damagedCount) {
        link->damagedCount = damaged;
        link->damagedAt = link->lossSeenAt = LINKCLOCK::now();
    }
}

// Whether the line is being read: it answered within ANSWERED_FRAMES
// frame times.
bool AnsweredLately(const LINK* link, LINKCLOCK::time_point now)
{
    return now - link->answeredAt < duration<double>(ANSWERED_FRAMES / link->options.rate);
}

// Whether the line loses frames or reports (seen within LOSSY_FOR_MS) and
// is being read all the same: a full window then goes on sending the
// newest pose.
bool LosingButAnswering(const LINK* link, LINKCLOCK::time_point now)
{
    return now - link->lossSeenAt < milliseconds(LOSSY_FOR_MS) && AnsweredLately(link, now);
}

void StartRead(LINK* link, unsigned generation)
{
    auto done = [link, generation](const asio::error_code& error, size_t count) {
        if (link->stopping || generation != link->generation)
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
    link->line.transport->readReports(&link->line, link->incoming.data(), link->incoming.size(), done);
}

// The line is open: nothing is out on it yet, and the newest pose and
// puck go out at once.
void StartLine(LINK* link, unsigned generation)
{
    link->connected = true;
    link->totals.connections++;
    ResetFrameDecoder(&link->decoder);
    link->otherVersionCount = link->damagedCount = 0;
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
    if (reason == link->openProblem)
        return;
    link->openProblem = reason;
    if (!link->problems)
        return;
    if (link->status && link->statusLength) {
        *link->status << '\n' << std::flush;
        link->statusLength = 0;
    }
    if (link->riders.reportWritten)
        link->riders.reportWritten();
    *link->problems << FitLines("zavilink: cannot open " + link->line.description.name + ": " + reason +
                                " (trying again every half second)")
                    << std::endl;
}

void Connect(LINK* link)
{
    unsigned generation = ++link->generation;
    link->line.transport->open(&link->line, [link, generation](const asio::error_code& error) {
        if (link->stopping || generation != link->generation)
            return;
        if (error) {
            if (link->line.description.reportsOpenFailures)
                ReportOpenProblem(link, error);
            ScheduleRetry(link);
            return;
        }
        link->openProblem.clear();
        StartLine(link, generation);
    });
}

// Comes back to TrySend at `at`, or sooner if it is to come back sooner
// already.
void SendAt(LINK* link, LINKCLOCK::time_point at)
{
    if (link->sendTimerArmed && link->sendTimerDue <= at)
        return;
    link->sendTimerArmed = true;
    link->sendTimerDue = at;
    link->sendTimer.expires_at(at);  // an earlier wait ends as cancelled
    link->sendTimer.async_wait([link](const asio::error_code& error) {
        if (error || link->stopping)
            return;
        link->sendTimerArmed = false;
        TrySend(link);
    });
}

// Sends the newest pose and puck when there is something new, the window
// is open, the connection is free and the last frame left at least 1/rate
// ago; the same without anything new once a keep-alive is due. With the
// window closed, only a probe goes, when it is due; on a line that loses
// frames but answers, a probe with the newest pose whenever there is
// something new, at half the rate. Otherwise it comes back when the time
// is up, a write is done or a report opens the window.
void TrySend(LINK* link)
{
    if (!link->connected || link->writing)
        return;
    LINKCLOCK::time_point now = LINKCLOCK::now();
    bool wanted = link->fresh || link->puckPending;
    bool open = Unacknowledged(link) < link->line.description.window;
    bool pressing = !open && wanted && LosingButAnswering(link, now);
    // The window filled on a line that was answering, and no report has
    // opened it within a report's way back: reports, or frames, were
    // lost, and the first probe goes soon.
    bool prompt = !open && !link->probing && AnsweredLately(link, now);
    LINKCLOCK::time_point next = link->lastSend + (open     ? milliseconds(KEEPALIVE_MS)
                                                   : prompt ? milliseconds(PROBE_PROMPT_MS)
                                                            : link->probeAfter);
    LINKCLOCK::duration frameTime =
        std::chrono::duration_cast<LINKCLOCK::duration>(duration<double>(1.0 / link->options.rate));
    if (!(wanted && (open || pressing)) && now < next) {
        SendAt(link, next);
        return;
    }
    LINKCLOCK::time_point due = link->lastSend + (pressing ? 2 : 1) * frameTime;
    if (now < due) {
        SendAt(link, due);
        return;
    }
    if (Unacknowledged(link) == 0)
        link->waitingSince = now;
    uint16_t seq = link->nextSeq++;
    LINKFRAME frame = MakePoseFrame(link->pose, link->options, seq);
    // A frame sent for the puck alone, or to keep the line alive, carries
    // no pose the driver would take for a live one when the sender has
    // gone quiet; a probe none at all, so that a receiver that was stopped
    // and goes on does not take the head through the poses of the stop;
    // but one sent on a line that loses frames and answers carries the
    // newest pose.
    if (!open) {
        frame.flags |= FRAME_PROBE;
        if (!link->probing) {
            link->probing = true;
            link->firstProbe = seq;
        }
    }
    if (!open && !pressing) {
        frame.flags = (uint8_t)(frame.flags & ~FRAME_HEAD_LIVE);
        link->probeAfter = std::min(2 * link->probeAfter, milliseconds(PROBE_MOST_MS));
    } else if (!link->havePose || (!link->fresh && now - link->poseTime >= poseFreshFor)) {
        frame.flags = (uint8_t)(frame.flags & ~FRAME_HEAD_LIVE);
    } else if (IsZeroPose(link->pose) && now - link->zeroSince >= milliseconds(ZEROS_FLAG_MS)) {
        frame.flags |= FRAME_ZEROS;
    }
    PutPuck(&frame, link->puck);
    link->puckPending = false;
    EncodeFrame(&frame, link->wire.data() + FRAME_PAD_SIZE);
    link->sentPoseTime[seq] = link->poseTime;
    link->awaitingEcho[seq] = link->fresh && (open || pressing);  // the latency is a pose's
    if (open || pressing)
        link->fresh = false;
    link->writing = true;
    link->lastSend = now;
    unsigned generation = link->generation;
    auto done = [link, generation](const asio::error_code& error) {
        if (link->stopping || generation != link->generation)
            return;
        link->writing = false;
        if (error) {
            Disconnect(link);
            return;
        }
        link->totals.frames++;
        TrySend(link);
    };
    link->line.transport->writeFrame(&link->line, link->wire.data(), link->wire.size(), done);
}

// Whether the datagram just received comes from the sender followed: the
// first one heard, until it has been silent for SENDER_SILENT_MS, when the
// next one heard is followed. Others are noted as heard.
bool FromFollowedSender(LINK* link, LINKCLOCK::time_point now)
{
    auto& others = link->others;
    auto forget = [&others](auto gone) {
        others.erase(std::remove_if(others.begin(), others.end(), gone), others.end());
    };
    if (!link->following || now - link->followedAt >= milliseconds(SENDER_SILENT_MS)) {
        link->followed = link->sender;
        link->following = true;
        forget([link](const auto& other) { return other.first == link->followed; });
    }
    if (link->sender == link->followed) {
        link->followedAt = now;
        return true;
    }
    // The others heard within the last while, at most a few: a flood from
    // many ports keeps no more.
    forget([now](const auto& other) { return now - other.second >= milliseconds(SENDER_SILENT_MS); });
    for (auto& other : others) {
        if (other.first == link->sender) {
            other.second = now;
            return false;
        }
    }
    if (others.size() >= otherSendersKept)
        others.erase(others.begin());
    others.emplace_back(link->sender, now);
    return false;
}

// How many senders were heard in the last SENDER_SILENT_MS: the one
// followed and the others; 0 before any.
unsigned SendersHeard(const LINK* link)
{
    if (!link->following)
        return 0;
    LINKCLOCK::time_point now = LINKCLOCK::now();
    unsigned heard = 1;
    for (const auto& other : link->others)
        heard += now - other.second < milliseconds(SENDER_SILENT_MS);
    return heard;
}

std::string FollowedSender(const LINK* link)
{
    return FormatHostPort(link->followed.address().to_string(), link->followed.port());
}

// The datagram just received (count bytes, or the receive's error):
// counted as ignored or bad, or, a pose from the sender followed, the
// newest in *pose (*have) with how long ago it arrived in *age (0 where
// the system does not say), one found before it counted stale.
void TakeDatagram(LINK* link, const asio::error_code& error, size_t count, POSE* pose, bool* have,
                  LINKCLOCK::duration* age)
{
    // Other errors (a port-unreachable report on some systems) concern
    // no datagram.
    if (error && error != asio::error::message_size)
        return;
    LINKCLOCK::time_point now = LINKCLOCK::now();
    link->datagramAt = now;
    POSE taken;
    DATAGRAM kind = error ? DATAGRAM_OTHER : ParseDatagram(link->datagram.data(), count, &taken);
    if (!FromFollowedSender(link, now) || kind == DATAGRAM_OTHER) {
        link->totals.ignored++;
    } else if (kind == DATAGRAM_BAD_POSE) {
        link->totals.bad++;
    } else {
        link->totals.stale += *have;
        *pose = taken;
        *have = true;
        double seconds = link->datagramAges ? DatagramAge((intptr_t)link->udp.native_handle()) : -1;
        *age = std::chrono::duration_cast<LINKCLOCK::duration>(duration<double>(seconds > 0 ? seconds : 0));
    }
}

void StartReceive(LINK* link)
{
    link->udp.async_receive_from(
        asio::buffer(link->datagram), link->sender, [link](const asio::error_code& error, size_t count) {
            if (link->stopping || error == asio::error::operation_aborted || !link->udp.is_open())
                return;
            POSE pose;
            bool have = false;
            LINKCLOCK::duration age{};
            TakeDatagram(link, error, count, &pose, &have, &age);
            // What waits behind it came later: after a while without
            // reading (zavilink stopped, the laptop asleep) the system's
            // buffer holds poses from long ago, and only the newest one
            // waiting counts. A flood is read a bufferful at a time.
            for (unsigned i = 0; i < drainedMost; i++) {
                asio::error_code next;
                size_t size = link->udp.receive_from(asio::buffer(link->datagram), link->sender, 0, next);
                if (next == asio::error::would_block || next == asio::error::try_again || !link->udp.is_open())
                    break;
                TakeDatagram(link, next, size, &pose, &have, &age);
            }
            // Even the newest may have waited long: the system's buffer
            // keeps the first datagrams of a stop and drops the later
            // ones. One that arrived too long ago to count as live is the
            // newest pose all the same, but goes out as none.
            if (have) {
                TakePose(link, pose, age);
                TrySend(link);
            }
            StartReceive(link);
        });
}

}  // namespace

void TakePose(LINK* link, const POSE& pose, LINKCLOCK::duration age)
{
    // One that replaces a pose the closed window held back: the line is
    // full.
    if (link->fresh && link->connected && Unacknowledged(link) >= link->line.description.window)
        link->lastHeldBack = LINKCLOCK::now();
    if (IsZeroPose(pose) && !(link->havePose && IsZeroPose(link->pose)))
        link->zeroSince = LINKCLOCK::now();
    link->pose = pose;
    link->poseTime = LINKCLOCK::now() - age;
    link->havePose = true;
    link->fresh = age < poseFreshFor;
    link->totals.poses++;
}

std::string LinkHint(const LINK* link)
{
    LINKCLOCK::time_point now = LINKCLOCK::now();
    std::chrono::seconds after(HINT_SECONDS);
    LINEHEALTH health = LineHealth(link);
    if (health == LINE_WAITING)
        return now - link->waitingFrom >= after ? link->line.description.waitingHint : "";
    if (health == LINE_OTHER_VERSION)
        return "ZAVISER answers in another version: use zavilink and ZAVISER of one release";
    if (now - link->damagedAt < after && link->damagedCount)
        return link->line.description.damageHint;
    if (SendersHeard(link) > 1)
        return "more than one sender: following " + FollowedSender(link) + ", ignoring the others";
    if (now - std::max(link->datagramAt, link->startedAt) >= after)
        return "no poses on UDP " + FormatHostPort(link->options.listen.host, ListenPort(link)) +
               ": opentrack's output must be UDP over network";
    if (link->havePose && IsZeroPose(link->pose) && now - link->zeroSince >= after)
        return "every pose is exactly 0: is opentrack's input tracking (camera on, not paused)?";
    return "";
}

LINEHEALTH LineHealth(const LINK* link)
{
    if (!link->connected)
        return LINE_WAITING;
    LINKCLOCK::time_point now = LINKCLOCK::now();
    milliseconds otherVersionFor(OTHER_VERSION_MS);
    if (now - link->otherVersionAt < otherVersionFor && now - link->lastReport >= otherVersionFor)
        return LINE_OTHER_VERSION;
    if (Unacknowledged(link) > 0 && now - link->waitingSince >= milliseconds(NOT_READING_MS))
        return LINE_NOT_READING;
    if (now - link->lastHeldBack < std::chrono::seconds(1))
        return LINE_FULL;
    return LINE_CONNECTED;
}

namespace {

void ShowStatus(LINK* link)
{
    // Rates over the last second: two status intervals.
    unsigned posesPerSecond = (unsigned)(link->totals.poses - link->posesBefore[0]);
    unsigned framesPerSecond = (unsigned)(link->totals.frames - link->framesBefore[0]);
    link->posesBefore[0] = link->posesBefore[1];
    link->posesBefore[1] = link->totals.poses;
    link->framesBefore[0] = link->framesBefore[1];
    link->framesBefore[1] = link->totals.frames;
    // Standard output is gone (a closed pipe, a full disk): the link ends.
    // While it still holds the last update (a console that stopped taking
    // output), this one is skipped.
    if (!link->status || OutputWaiting(link->status))
        return;
    if (OutputFailed(link->status)) {
        StopLink(link);
        return;
    }
    std::string line = StatusLine(link, posesPerSecond, framesPerSecond);
    std::string hint = LinkHint(link);
    if (link->riders.takeStatus) {  // the view draws it, and the hint above it
        link->riders.takeStatus(line, hint);
        return;
    }
    // A hint once each time it comes, on a line of its own above the
    // status line.
    if (hint != link->hintShown && !hint.empty()) {
        for (const std::string& part : FitColumns(hint)) {
            *link->status << '\r' << Overwriting(part, link->statusLength) << '\n';
            link->statusLength = 0;
        }
    }
    link->hintShown = hint;
    // Written over in place, it must not wrap in a narrower terminal.
    line = CutToColumns(line, (size_t)TerminalColumns());
    *link->status << '\r' << Overwriting(line, link->statusLength) << std::flush;
    link->statusLength = line.size();
    if (OutputFailed(link->status))
        StopLink(link);
}

}  // namespace

std::string StatusLine(const LINK* link, unsigned posesPerSecond, unsigned framesPerSecond)
{
    LINKSTATUS status;
    status.posesPerSecond = posesPerSecond;
    status.framesPerSecond = framesPerSecond;
    status.line = LineHealth(link);
    status.havePose = link->havePose;
    status.lastPose = AdjustPose(link->pose, link->options);
    status.ignored = link->totals.ignored;
    status.bad = link->totals.bad;
    LINKCLOCK::time_point now = LINKCLOCK::now();
    status.zeros = link->havePose && IsZeroPose(link->pose) && now - link->zeroSince >= milliseconds(ZEROS_FLAG_MS);
    status.label = link->line.description.label;
    status.senders = SendersHeard(link);
    if (link->following)
        status.followed = FollowedSender(link);
    status.part = link->riders.statusPart ? link->riders.statusPart() : "";
    return FormatStatus(status);
}

void RunEvery(LINK* link, asio::steady_timer* timer, milliseconds interval, std::function<void()> action)
{
    std::vector<asio::steady_timer*>& ticking = link->ticking;
    if (std::find(ticking.begin(), ticking.end(), timer) == ticking.end())
        ticking.push_back(timer);
    timer->expires_after(interval);
    timer->async_wait([link, timer, interval, action](const asio::error_code& error) {
        if (error || link->stopping)
            return;
        action();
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
    link->status = status;
    asio::error_code error;
    asio::ip::udp::endpoint endpoint(asio::ip::make_address(options.listen.host, error), options.listen.port);
    if (!error)
        link->udp.open(endpoint.protocol(), error);
    if (!error)
        link->udp.bind(endpoint, error);
    // What waits behind a datagram is read at once, without waiting; when
    // each arrived is noted where the system can.
    if (!error)
        link->udp.non_blocking(true, error);
    if (!error)
        link->datagramAges = NoteDatagramArrivals((intptr_t)link->udp.native_handle());
    if (error) {
        asio::error_code ignored;
        link->udp.close(ignored);
        link->listenTaken = error == asio::error::address_in_use;
        if (link->listenTaken)
            *problem = "UDP port " + std::to_string(options.listen.port) +
                       " is in use (another zavilink, or opentrack listening?)";
        else
            *problem = "cannot listen for poses on UDP " + FormatHostPort(options.listen.host, options.listen.port) +
                       ": " + error.message();
        return false;
    }
    ResetFrameDecoder(&link->decoder);
    link->line = line;
    link->lastSend = LINKCLOCK::now() - std::chrono::seconds(1);
    link->waitingFrom = link->startedAt = LINKCLOCK::now();
    link->answeredAt = link->lossSeenAt = link->startedAt - std::chrono::hours(1);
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

uint16_t ListenPort(const LINK* link)
{
    asio::error_code error;
    return link->udp.local_endpoint(error).port();
}

void RunLink(LINK* link)
{
    link->io.run();
}

void StopLink(LINK* link)
{
    link->stopping = true;
    asio::error_code ignored;
    link->udp.close(ignored);
    if (link->line.transport)
        CloseLine(link);
    link->retryTimer.cancel();
    link->sendTimer.cancel();
    for (asio::steady_timer* timer : link->ticking)
        timer->cancel();
    if (link->status && link->statusLength)
        *link->status << '\n' << std::flush;
}

void QueueFrame(LINK* link)
{
    TrySend(link);
}

void SetPuck(LINK* link, const PUCKSTATE& puck)
{
    if (puck.present == link->puck.present && puck.pitch == link->puck.pitch && puck.roll == link->puck.roll &&
        puck.buttons == link->puck.buttons)
        return;
    link->puck = puck;
    link->puckPending = true;
    QueueFrame(link);
}

std::string FormatTotals(LINK* link)
{
    LINKTOTALS& totals = link->totals;
    // Each part goes through a buffer its longest text fits in.
    char part[200];
    snprintf(part, sizeof part,
             "zavilink: %lu poses in, %lu ignored, %lu bad, %lu stale, %lu frames out, %lu connection(s) to ",
             totals.poses, totals.ignored, totals.bad, totals.stale, totals.frames, totals.connections);
    std::string line = part;
    line += link->line.description.name;
    if (totals.echoes) {
        snprintf(part, sizeof part, ", %lu served, latency p50 %.2f ms p99 %.2f ms", totals.echoes,
                 Percentile(&totals.latencies, 0.50), Percentile(&totals.latencies, 0.99));
        line += part;
    }
    return line;
}
