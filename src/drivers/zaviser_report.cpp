// ZAVISER's report: /S, the resident copy's state, and /WAIT, which waits
// for live poses; both name the cause when none come.
#include "zaviser.h"
#include "console.h"
#include "dos.h"
#include "dosprog.h"
#include "platform.h"

namespace {

// Whether calls under the identifier reach the resident copy: a presence
// call is made, and its count of our calls must go up by one.
void CheckReach(uint16_t segment, const LINKSTATE* before)
{
    uint16_t ax = (uint16_t)(before->id << 8 | 0x7F), bx = 0, cx = 0, dx = 0;
    RaiseDriver(&ax, &bx, &cx, &dx);
    LINKSTATE after;
    ReadResidentState(segment, &after);
    if ((uint16_t)(after.calls - before->calls) != 1)
        PrintOut("INT 33h: calls under ID %xh do not reach ZAVISER: a driver loaded after it\n"
                 "  takes them. Load the mouse driver first, then ZAVISER.\n",
                 before->id);
    else if (GetVector(DRIVER_VECTOR) != FarEntry(segment, &LinkDriver))
        PrintOut("INT 33h: calls under ID %xh reach ZAVISER through a driver loaded after it.\n", before->id);
    else
        PrintOut("INT 33h: calls under ID %xh reach ZAVISER.\n", before->id);
}

// The exit status of each cause.
const uint8_t causeStatus[] = {EXIT_OK, EXIT_NO_FRAMES, EXIT_NO_POSES, EXIT_ZEROS, EXIT_DAMAGED, EXIT_OTHER_VERSION};
static_assert(sizeof causeStatus == CAUSE_OTHER_VERSION + 1, "a status for each cause");

// Says what the cause means to the player and what to do, as the rest of
// a line; /WAIT's says how long it waited for frames (seconds; 0 for /S).
void SayCause(LINKCAUSE cause, const LINKSTATE* state, uint32_t seconds)
{
    switch (cause) {
    case CAUSE_LIVE:
        PrintOut("poses live.\n");
        break;
    case CAUSE_NO_FRAMES:
        PrintOut("no frames");
        if (seconds)
            PrintOut(" in %lu s", (unsigned long)seconds);
        PrintOut(":\n  is zavilink running, and ");
        if (state->com)
            PrintOut("does DOSBox's configuration have\n"
                     "  serial%u=nullmodem port:7333 transparent:1 (or on a PC, the cable in COM%u)?\n",
                     state->com, state->com);
        else
            PrintOut("are the cable, the address and the IRQ right?\n");
        break;
    case CAUSE_NO_POSES:
        PrintOut("connected to zavilink, but\n"
                 "  zavilink gets no poses: start opentrack's output to UDP port 4242.\n");
        break;
    case CAUSE_ZEROS:
        PrintOut("poses are all exactly zero:\n"
                 "  the tracker is not tracking (is opentrack's input started, the camera on?).\n");
        break;
    case CAUSE_DAMAGED:
        PrintOut("the line changes bytes\n  (%u%% of them are in no valid frame): ", LostPercent(state));
        if (state->com)
            PrintOut("add transparent:1 to DOSBox's\n"
                     "  serial%u= line (on a PC, check the cable and the rate).\n",
                     state->com);
        else
            PrintOut("check the cable and the rate.\n");
        break;
    case CAUSE_OTHER_VERSION:
        PrintOut("frames of another version:\n  use the zavilink and ZAVISER.COM of one release.\n");
        break;
    }
}

// Waits until the resident copy's head data is live, for seconds at most;
// ends sooner when the line turns out damaged or of another version.
}  // namespace

int WaitForPoses(uint32_t seconds)
{
    // A Ctrl-C or Ctrl-Break ends the wait with a status of its own, one
    // that a batch file does not take for live poses.
    TakeBreakAndErrorsAtStartup();
    LINKSTATE state;
    uint16_t segment = OpenResident(&state);
    if (!segment)
        return EXIT_NOT_RESIDENT;
    if (state.com)
        PrintOut("ZAVISER: waiting for poses on COM%u...", state.com);
    else
        PrintOut("ZAVISER: waiting for poses on port %xh...", state.port);
    // 18.2 ticks a second.
    uint32_t ticks = seconds * 182 / 10, passed = 0;
    uint16_t last = TickWord();
    LINKCAUSE cause;
    for (;;) {
        ReadResidentState(segment, &state);
        int judged;
        cause = FindLinkCause(&state, TickCount(), &judged);
        // Live poses once the line is judged clean; a damaged line, or one
        // of another version, at once.
        if ((cause == CAUSE_LIVE && judged) || cause == CAUSE_DAMAGED || cause == CAUSE_OTHER_VERSION)
            break;
        if (passed >= ticks)
            break;
        if (BreakTyped()) {
            PrintOut(" stopped by Ctrl-Break.\n");
            return EXIT_STOPPED;
        }
        WaitForInterrupt();
        uint16_t now = TickWord();
        passed += TicksBetween(last, now);
        last = now;
    }
    PrintOut(" ");
    SayCause(cause, &state, seconds);
    return causeStatus[cause];
}

int ShowState()
{
    LINKSTATE state;
    uint16_t segment = OpenResident(&state);
    if (!segment)
        return EXIT_NOT_RESIDENT;
    uint32_t now = TickCount();
    PrintOut("ZAVISER on ");
    Describe(&state);
    PrintOut(".\nFrames: %lu accepted, %lu rejected,\n  %lu of another version; noise bytes: %lu.\n",
             (unsigned long)state.accepted, (unsigned long)(state.decoder.damaged + state.rejected),
             (unsigned long)state.decoder.otherVersion, (unsigned long)state.decoder.noise);
    PrintOut("Line: %lu interrupts, %lu bytes;\n  errors: %u overrun, %u parity, %u framing, %u break.\n",
             (unsigned long)state.interrupts, (unsigned long)state.bytes, state.overruns, state.parityErrors,
             state.framingErrors, state.breaks);
    CheckReach(segment, &state);
    if (state.haveFrame) {
        uint32_t age = TicksSince(state.frameTick, now);
        // A tick is 54.925 ms; the product fits 32 bits for a whole day.
        PrintOut("Newest frame: number %u, %lu ticks ago (%lu ms).\n", state.newest.seq, (unsigned long)age,
                 (unsigned long)(age * 2197 / 40));
    } else {
        PrintOut("Newest frame: none yet.\n");
    }
    switch (GetHeadState(&state, now)) {
    case HEAD_NO_FRAME:
        PrintOut("Head data: none yet, every reading is 0.\n");
        break;
    case HEAD_LIVE:
        PrintOut(state.newest.flags & FRAME_ZEROS ? "Head data: live, but every pose is exactly 0.\n"
                                                  : "Head data: live.\n");
        break;
    case HEAD_STALE:
        PrintOut("Head data: stale, no frame for half a second; the last pose holds.\n");
        break;
    case HEAD_NO_POSE:
        PrintOut("Head data: not live, the sender has no pose; the last pose holds.\n");
        break;
    }
    if (state.zero == ZERO_PENDING)
        PrintOut("Zero: zero pending, the first live pose becomes the zero.\n");
    PrintOut("Readings: yaw %d, pitch %d, roll %d;\n  puck pitch %d, roll %d, buttons %u.\n",
             (int16_t)(state.newest.yaw - state.zeroYaw), (int16_t)(state.newest.pitch - state.zeroPitch),
             (int16_t)(state.newest.roll - state.zeroRoll), state.newest.puckPitch, state.newest.puckRoll,
             state.newest.buttons);
    int judged;
    LINKCAUSE cause = FindLinkCause(&state, now, &judged);
    PrintOut("Check: ");
    SayCause(cause, &state, 0);
    return causeStatus[cause];
}
