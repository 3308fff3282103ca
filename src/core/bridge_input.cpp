// The per-request translation of tracker readings into axes and buttons.
//
// Readings are 16-bit two's complement and so is all arithmetic on them:
// differences wrap, right shifts round toward minus infinity. Each axis
// value is then sign-extended to 32 bits. A change shifted left is kept in
// full: where it does not fit in 16 bits, the game gets as much as does,
// with the change's own sign, and the rest on the next polls (Carried).
//
// Wrapping is done by converting to int16_t, which reduces modulo 2^16
// (guaranteed from C++20 and documented by GCC before that). Right shifts
// of readings are written so that only non-negative values are ever
// shifted; GCC still turns them into a single arithmetic shift. Carried
// takes the sign of a total by shifting it right, which GCC documents as
// arithmetic (and C++20 guarantees).
#include "bridge.h"
#include "zaviregs.h"

// Head readings of earlier polls: the yaw as used (after rounding), and
// the pitch at the last poll whose change passed the dead band.
RESIDENT_BSS int16_t lastYaw;
RESIDENT_BSS int16_t lastPitch;
// What the game is still owed of shifted changes too large for one poll;
// forgotten with the readings when the tracker is zeroed.
RESIDENT_BSS int32_t yawCarry;
RESIDENT_BSS int32_t pitchCarry;

namespace {

enum {
    SLOT_ALWAYSON = 0x80,
    SLOT_HEADLEVEL = 0x100,
    PUCK_PITCH_AXIS = 2000,
    YAW_STEP = 64,
};

// Called only from GetDeviceInput and always inlined into it, so nothing
// here has to be placed in the resident part on its own.
#define INPUT_INLINE static inline __attribute__((always_inline))

// On DOS the one helper both axes call takes its arguments in registers
// (EAX, EDX, ECX): the smaller call keeps the resident part small.
#ifdef ZAVI_DOS
#define CARRYCALL __attribute__((regparm(3)))
#else
#define CARRYCALL
#endif

// a - b, wrapped to 16 bits.
INPUT_INLINE int32_t Difference16(int16_t a, int16_t b)
{
    return (int16_t)(a - b);
}

// d shifted left by count, plus what carry still holds, as one poll hands
// it to the game: a total that fits in 16 bits goes whole (so a change
// with nothing carried comes out as the 16-bit shift gives it), a larger
// one as 32767 or -32768, with its own sign, and the rest stays in carry
// for the next polls. d is a 16-bit difference and count at most 7, so
// the shift fits. A head spun round and round for minutes at a high yaw
// shift can outrun what the polls hand over; a change that would take the
// carry past 32 bits is left out rather than wrap it to the other sign.
// Most polls carry nothing and bring a change that fits: those return
// before any of the carry's work.
static RESIDENT CARRYCALL int32_t Carried(int32_t d, int32_t* carry, uint8_t count)
{
    int32_t shifted = (int32_t)((uint32_t)d << count);
    if (*carry == 0 && (int16_t)shifted == shifted)
        return shifted;
    int32_t total;
    if (__builtin_add_overflow(shifted, *carry, &total))
        total = *carry;
    int32_t out = total;
    if ((int16_t)total != total)
        out = (total >> 31) ^ INT16_MAX;
    *carry = total - out;
    return out;
}

// v shifted right by count, rounding toward minus infinity. For negative
// v, ~v = -v - 1 is non-negative, and ~(~v >> count) is the floor of
// v / 2^count.
INPUT_INLINE int32_t ShiftRight16(int16_t v, int16_t count)
{
    int32_t x = v;
    count &= 31;
    return x < 0 ? ~(~x >> count) : x >> count;
}

// Outside the dead band -thresh..thresh.
INPUT_INLINE int OutsideBand(int32_t v, int16_t thresh)
{
    return v > thresh || v < -(int32_t)thresh;
}

}  // namespace

RESIDENT void GetDeviceInput()
{
    int16_t thisYaw, thisPitch, thisRoll;
    int16_t puckpitch, puckroll, puckbuttons;
    int16_t dummy;

    // Slot 7 is down on every poll. The bits are gathered here and stored
    // once at the end; nothing looks at the block while the poll runs.
    uint32_t buttonstate = SLOT_ALWAYSON;

    // The headset is there on nearly every run: its work is laid out as
    // the straight path.
    if (__builtin_expect(config.headset == 1, 1)) {
        SenseGetData(functionMask, CLASS_HEAD, &thisYaw, &thisPitch, &thisRoll, &dummy);

        // The yaw is rounded toward zero to a multiple of 64 where the game
        // wants it coarse; C division truncates toward zero.
        if (profile.quantiseyaw == 1)
            thisYaw = (int16_t)(thisYaw / YAW_STEP * YAW_STEP);

        // Axis 0: the change in yaw, previous minus current. A change
        // inside the dead band counts as none; what is carried from
        // earlier polls still goes.
        int32_t yaw = 0;
        if (config.headmoves == 1) {
            int32_t d = Difference16(lastYaw, thisYaw);
            if (!OutsideBand(d, config.headyawthresh))
                d = 0;
            yaw = Carried(d, &yawCarry, config.headyawdiv);
        }
        control.axes[0] = yaw;

        // Axis 2: the roll as it stands, not its change.
        control.axes[2] = OutsideBand(thisRoll, config.headrollthresh) ? ShiftRight16(thisRoll, config.headrolldiv) : 0;

        // Axis 1: the change in pitch, current minus the pitch of the last
        // change that counted, so a slow drift builds up until it passes
        // the dead band. Passing it and ending inside the level band marks
        // the head back at level for this one poll; what is still carried
        // of the way there is dropped, the head being at level again.
        if (thisPitch < HEAD_PITCH_LOW)
            thisPitch = HEAD_PITCH_LOW;
        else if (thisPitch > HEAD_PITCH_HIGH)
            thisPitch = HEAD_PITCH_HIGH;
        int32_t d = Difference16(thisPitch, lastPitch);
        if (OutsideBand(d, config.headpitchthresh)) {
            if (thisPitch > -config.headpitchthresh && thisPitch < config.headpitchthresh)
                buttonstate |= SLOT_HEADLEVEL;
            lastPitch = thisPitch;
        } else {
            d = 0;
        }
        control.axes[1] = Carried(d, &pitchCarry, config.headpitchdiv);
        if (buttonstate & SLOT_HEADLEVEL)
            pitchCarry = 0;

        lastYaw = thisYaw;
    } else {
        // Without the headset axes 1 and 2 keep what they hold.
        control.axes[0] = 0;
    }

    if (config.puck == 1) {
        SenseGetData(functionMask, CLASS_PUCK, &dummy, &puckpitch, &puckroll, &puckbuttons);

        if (config.puckmoves == 1 && OutsideBand(puckroll, config.puckrollthresh))
            control.axes[0] += ShiftRight16(puckroll, config.puckrolldiv);

        // Axis 3 is digital for the game: one fixed size either way.
        control.axes[3] = puckpitch > config.puckpitchthresh    ? PUCK_PITCH_AXIS
                          : puckpitch < -config.puckpitchthresh ? -PUCK_PITCH_AXIS
                                                                : 0;

        // Buttons: all three together claim everything; otherwise each
        // pair that is down sets its slot, and a single button is reported
        // unless the last pair matched claimed it. A negative binding
        // switches its test off, leaving the buttons to the later tests.
        // The buttons are looked at before the binding only because they
        // are usually up; the order of the tests themselves is what counts.
        // A pair is down when none of its buttons is up.
        uint16_t b = (uint16_t)puckbuttons;
        uint16_t up = (uint16_t)~b;
        uint16_t mutex = 0;
        if (!(up & 7) && config.buttons[7] >= 0) {
            buttonstate |= 0x08;
        } else {
            if (!(up & 3) && config.buttons[3] >= 0) {
                buttonstate |= 0x20;
                mutex = 3;
            }
            if (!(up & 5) && config.buttons[5] >= 0) {
                buttonstate |= 0x10;
                mutex = 5;
            }
            if (!(up & 6) && config.buttons[6] >= 0) {
                buttonstate |= 0x40;
                mutex = 6;
            }
            uint16_t single = b & (uint16_t)~mutex;
            if ((single & 1) && config.buttons[1] >= 0)
                buttonstate |= 0x01;
            if ((single & 2) && config.buttons[2] >= 0)
                buttonstate |= 0x02;
            if ((single & 4) && config.buttons[4] >= 0)
                buttonstate |= 0x04;
        }
    }

    control.buttonstate = buttonstate;
}

void ResetDeviceInput()
{
    lastYaw = 0;
    lastPitch = 0;
    yawCarry = 0;
    pitchCarry = 0;
}
