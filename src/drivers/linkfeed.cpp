// The receiver of the serial-fed driver: each byte from the line goes
// through the frame decoder; a valid frame replaces the newest one.
#include "linkfeed.h"
#include "platform.h"

RESIDENT void TakeLinkByte(LINKSTATE* state, unsigned byte, uint32_t tick)
{
    if (!TakeFrameByte(&state->decoder, byte))
        return;
    LINKFRAME* frame = DecodedFrame(&state->decoder);
    // A report, or a flag no pose frame has, is no frame for us.
    if (frame->flags & ~FRAME_POSE_FLAGS) {
        state->rejected++;
        return;
    }
    state->accepted++;
    state->frameTick = tick;
    state->haveFrame = 1;
    state->report.seq = frame->seq;
    if ((++state->sinceReport & (REPORT_EVERY - 1)) == 0 || (frame->flags & FRAME_PROBE))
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

uint32_t LostBytes(const LINKSTATE* state)
{
    // The bytes of valid frames as they are sent (with their padding), and
    // of the one on its way: those since its opening delimiter, and that
    // delimiter. A run longer than a frame
    // is none on its way: its bytes are lost already (noise without a
    // zero byte in it).
    unsigned coming = state->decoder.count;
    uint32_t framed = state->accepted * FRAME_SENT_SIZE + (coming && coming <= FRAME_ENCODED_SIZE ? coming + 1u : 0u);
    return framed >= state->bytes ? 0 : state->bytes - framed;
}

unsigned LostPercent(const LINKSTATE* state)
{
    // Per cent of up to 4 GB: both scaled down until the product fits.
    uint32_t lost = LostBytes(state), bytes = state->bytes;
    if (!lost)
        return 0;
    while (lost > 0xFFFFFFFFu / 100) {
        lost >>= 1;
        bytes >>= 1;
    }
    return (unsigned)(lost * 100 / bytes);
}

LINKCAUSE FindLinkCause(const LINKSTATE* state, uint32_t tick, int* judged)
{
    *judged = state->bytes >= DAMAGE_SAMPLE_BYTES;
    // Frames of another version, and none of ours, when they account for
    // at least half the bytes in no valid frame; where noise explains
    // more, the few runs in it that looked like such frames are chance.
    uint32_t lost = LostBytes(state), other = state->decoder.otherVersion;
    if (other && !state->accepted && lost / (2 * FRAME_WIRE_SIZE) <= other)
        return CAUSE_OTHER_VERSION;
    if (lost > DAMAGE_LEAST_BYTES && LostPercent(state) >= DAMAGED_PERCENT)
        return CAUSE_DAMAGED;
    switch (GetHeadState(state, tick)) {
    case HEAD_NO_FRAME:
    case HEAD_STALE:
        return CAUSE_NO_FRAMES;
    case HEAD_NO_POSE:
        return CAUSE_NO_POSES;
    case HEAD_LIVE:
        break;
    }
    return state->newest.flags & FRAME_ZEROS ? CAUSE_ZEROS : CAUSE_LIVE;
}
