// The driver's reports; see link_report.h.
#include "link_report.h"
#include "link.h"

namespace {

using std::chrono::duration;
using std::chrono::milliseconds;

const size_t latencySamplesKept = 1000000;

// A report from the driver: it acknowledges its frame and every one
// before it (one outside the frames out is an old report, and means
// nothing), and with echo on names the frame of the reading it served. A
// driver just loaded got none of the frames out.
void TakeReport(LINK* link, const LINKFRAME& frame)
{
    if (!(frame.flags & FRAME_REPORT) || (frame.flags & ~FRAME_REPORT_FLAGS))
        return;
    LINKPACE* pace = &link->pace;
    link->reports.lastReport = LINKCLOCK::now();
    if (frame.flags & FRAME_LOADED) {
        StartAfresh(link);
        TrySend(link);
        return;
    }
    unsigned newly = (uint16_t)(frame.seq - pace->acknowledged);
    if (newly >= 1 && newly <= Unacknowledged(pace)) {
        // The first report since the window closed acknowledges a probe:
        // the window's frames, or the reports of them, were lost on the
        // way. (A receiver that was only stopped reports the window's
        // frames first, as it takes them.)
        if (pace->probing && (uint16_t)(frame.seq - pace->firstProbe) < 0x8000)
            pace->lossSeenAt = link->reports.lastReport;
        pace->probing = false;
        pace->acknowledged = frame.seq;
        pace->waitingSince = LINKCLOCK::now();
        pace->probeAfter = milliseconds(PROBE_FIRST_MS);
        TrySend(link);
    }
    if (!(frame.flags & FRAME_SERVED) || !pace->awaitingEcho[frame.served])
        return;
    pace->awaitingEcho[frame.served] = false;
    link->totals.echoes++;
    if (link->totals.latencies.size() < latencySamplesKept) {
        duration<double, std::milli> age = LINKCLOCK::now() - pace->sentPoseTime[frame.served];
        link->totals.latencies.push_back(age.count());
    }
}

}  // namespace

void StartReports(LINKREPORTS* reports)
{
    ResetFrameDecoder(&reports->decoder);
    reports->otherVersionCount = reports->damagedCount = 0;
}

void TakeLineBytes(LINK* link, size_t count)
{
    LINKREPORTS* reports = &link->reports;
    if (count) {
        link->pace.answeredAt = LINKCLOCK::now();
        link->pace.probeAfter = milliseconds(PROBE_FIRST_MS);
    }
    for (size_t i = 0; i < count; i++) {
        LINKFRAME frame;
        if (FeedFrameDecoder(&reports->decoder, reports->incoming[i], &frame))
            TakeReport(link, frame);
    }
    if (reports->decoder.otherVersion != reports->otherVersionCount) {
        reports->otherVersionCount = reports->decoder.otherVersion;
        reports->otherVersionAt = LINKCLOCK::now();
    }
    uint32_t damaged = reports->decoder.damaged + reports->decoder.noise;
    if (damaged != reports->damagedCount) {
        reports->damagedCount = damaged;
        reports->damagedAt = link->pace.lossSeenAt = LINKCLOCK::now();
    }
}
