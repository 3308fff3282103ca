// The receiver of the serial-fed driver: each byte from the line goes
// through the frame decoder; a valid frame replaces the newest one.
#include "linkfeed.h"
#include "platform.h"

RESIDENT void TakeLinkByte(LINKSTATE* state, uint8_t byte, uint32_t tick)
{
    int result = TakeFrameByte(&state->decoder, byte);
    if (result < 0)
        state->rejected++;
    if (result <= 0)
        return;
    LINKFRAME* frame = DecodedFrame(&state->decoder);
    state->accepted++;
    state->frameTick = tick;
    state->haveFrame = 1;
    state->report.seq = frame->seq;
    if ((++state->sinceReport & (REPORT_EVERY - 1)) == 0)
        state->reportPending = 1;
    if (frame->flags & FRAME_HEAD_LIVE) {
        if (state->zero == ZERO_PENDING) {
            state->zeroYaw = frame->yaw;
            state->zeroPitch = frame->pitch;
            state->zeroRoll = frame->roll;
        }
        state->zero = ZERO_LIVE;
    } else {
        // Without a live pose the sender's angles mean nothing: the last
        // pose holds, so a game that turns by the changes sees none.
        frame->yaw = state->newest.yaw;
        frame->pitch = state->newest.pitch;
        frame->roll = state->newest.roll;
    }
    state->newest = *frame;
}

uint32_t TicksSince(uint32_t then, uint32_t now)
{
    return now >= then ? now - then : now + TICKS_PER_DAY - then;
}

HEADSTATE GetHeadState(const LINKSTATE* state, uint32_t now)
{
    if (!state->haveFrame)
        return HEAD_NO_FRAME;
    if (TicksSince(state->frameTick, now) >= STALE_TICKS)
        return HEAD_STALE;
    return state->newest.flags & FRAME_HEAD_LIVE ? HEAD_LIVE : HEAD_NO_POSE;
}
