// zavilink's pacing; see link_pace.h.
#include "link_pace.h"
#include <algorithm>
#include "link.h"

namespace {

using std::chrono::duration;
using std::chrono::milliseconds;

// Whether the line is being read: it answered within ANSWERED_FRAMES
// frame times.
bool AnsweredLately(const LINK* link, LINKCLOCK::time_point now)
{
    return now - link->pace.answeredAt < duration<double>(ANSWERED_FRAMES / link->options.rate);
}

// Whether the line loses frames or reports (seen within LOSSY_FOR_MS) and
// is being read all the same: a full window then goes on sending the
// newest pose.
bool LosingButAnswering(const LINK* link, LINKCLOCK::time_point now)
{
    return now - link->pace.lossSeenAt < milliseconds(LOSSY_FOR_MS) && AnsweredLately(link, now);
}

// Comes back to TrySend at `at`, or sooner if it is to come back sooner
// already.
void SendAt(LINK* link, LINKCLOCK::time_point at)
{
    LINKPACE* pace = &link->pace;
    if (pace->sendTimerArmed && pace->sendTimerDue <= at)
        return;
    pace->sendTimerArmed = true;
    pace->sendTimerDue = at;
    pace->sendTimer.expires_at(at);  // an earlier wait ends as cancelled
    pace->sendTimer.async_wait([link](const asio::error_code& error) {
        if (error || link->stopping)
            return;
        link->pace.sendTimerArmed = false;
        TrySend(link);
    });
}

}  // namespace

unsigned Unacknowledged(const LINKPACE* pace)
{
    return (uint16_t)(pace->nextSeq - 1 - pace->acknowledged);
}

void StartAfresh(LINK* link)
{
    LINKPACE* pace = &link->pace;
    LINKNEWEST* newest = &link->newest;
    pace->acknowledged = (uint16_t)(pace->nextSeq - 1);
    pace->probeAfter = milliseconds(PROBE_FIRST_MS);
    pace->probing = false;
    if (newest->havePose && LINKCLOCK::now() - newest->poseTime < milliseconds(POSE_FRESH_MS))
        newest->fresh = true;
    newest->puckPending = newest->puck.present;
}

void TrySend(LINK* link)
{
    LINKPACE* pace = &link->pace;
    LINKNEWEST* newest = &link->newest;
    if (!link->connection.connected || pace->writing)
        return;
    LINKCLOCK::time_point now = LINKCLOCK::now();
    bool wanted = newest->fresh || newest->puckPending;
    bool open = Unacknowledged(pace) < link->connection.line.description.window;
    bool pressing = !open && wanted && LosingButAnswering(link, now);
    // The window filled on a line that was answering, and no report has
    // opened it within a report's way back: reports, or frames, were
    // lost, and the first probe goes soon.
    bool prompt = !open && !pace->probing && AnsweredLately(link, now);
    LINKCLOCK::time_point next = pace->lastSend + (open     ? milliseconds(KEEPALIVE_MS)
                                                   : prompt ? milliseconds(PROBE_PROMPT_MS)
                                                            : pace->probeAfter);
    LINKCLOCK::duration frameTime =
        std::chrono::duration_cast<LINKCLOCK::duration>(duration<double>(1.0 / link->options.rate));
    if (!(wanted && (open || pressing)) && now < next) {
        SendAt(link, next);
        return;
    }
    LINKCLOCK::time_point due = pace->lastSend + (pressing ? 2 : 1) * frameTime;
    if (now < due) {
        SendAt(link, due);
        return;
    }
    if (Unacknowledged(pace) == 0)
        pace->waitingSince = now;
    uint16_t seq = pace->nextSeq++;
    LINKFRAME frame = MakePoseFrame(newest->pose, link->options, seq);
    // A frame sent for the puck alone, or to keep the line alive, carries
    // no pose the driver would take for a live one when the sender has
    // gone quiet; a probe none at all, so that a receiver that was stopped
    // and goes on does not take the head through the poses of the stop;
    // but one sent on a line that loses frames and answers carries the
    // newest pose.
    if (!open) {
        frame.flags |= FRAME_PROBE;
        if (!pace->probing) {
            pace->probing = true;
            pace->firstProbe = seq;
        }
    }
    if (!open && !pressing) {
        frame.flags = (uint8_t)(frame.flags & ~FRAME_HEAD_LIVE);
        pace->probeAfter = std::min(2 * pace->probeAfter, milliseconds(PROBE_MOST_MS));
    } else if (!newest->havePose || (!newest->fresh && now - newest->poseTime >= milliseconds(POSE_FRESH_MS))) {
        frame.flags = (uint8_t)(frame.flags & ~FRAME_HEAD_LIVE);
    } else if (ZerosFlagged(newest, now)) {
        frame.flags |= FRAME_ZEROS;
    }
    PutPuck(&frame, newest->puck);
    newest->puckPending = false;
    EncodeFrame(&frame, pace->wire.data() + FRAME_PAD_SIZE);
    pace->sentPoseTime[seq] = newest->poseTime;
    pace->awaitingEcho[seq] = newest->fresh && (open || pressing);  // the latency is a pose's
    if (open || pressing)
        newest->fresh = false;
    pace->writing = true;
    pace->lastSend = now;
    unsigned generation = link->connection.generation;
    auto done = [link, generation](const asio::error_code& error) {
        if (link->stopping || generation != link->connection.generation)
            return;
        link->pace.writing = false;
        if (error) {
            Disconnect(link);
            return;
        }
        link->totals.frames++;
        TrySend(link);
    };
    LINE* line = &link->connection.line;
    line->transport->writeFrame(line, pace->wire.data(), pace->wire.size(), done);
}

void QueueFrame(LINK* link)
{
    TrySend(link);
}

void SetPuck(LINK* link, const PUCKSTATE& puck)
{
    PUCKSTATE* carried = &link->newest.puck;
    if (puck.present == carried->present && puck.pitch == carried->pitch && puck.roll == carried->roll &&
        puck.buttons == carried->buttons)
        return;
    *carried = puck;
    link->newest.puckPending = true;
    QueueFrame(link);
}
