// The per-request translation of tracker readings into axes and buttons.
//
// Readings are 16-bit two's complement and so is all arithmetic on them:
// differences wrap, left shifts keep only the low 16 bits, right shifts
// round toward minus infinity. Each axis value is then sign-extended to
// 32 bits.
//
// Wrapping is done by converting to int16_t, which reduces modulo 2^16
// (guaranteed from C++20 and documented by GCC before that). Right shifts
// are written so that only non-negative values are ever shifted; GCC
// still turns them into a single arithmetic shift.
#include "bridge.h"
#include "zaviregs.h"

// Head readings of earlier polls: the yaw as used (after rounding), and
// the pitch at the last poll whose change passed the dead band.
RESIDENT_BSS int16_t lastYaw;
RESIDENT_BSS int16_t lastPitch;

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

// a - b, wrapped to 16 bits.
INPUT_INLINE int32_t Difference16(int16_t a, int16_t b)
{
    return (int16_t)(a - b);
}

// v shifted left by count, keeping the low 16 bits.
INPUT_INLINE int32_t ShiftLeft16(int32_t v, int16_t count)
{
    return (int16_t)((uint32_t)(uint16_t)v << (count & 31));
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

    if (config.headset == 1) {
        SenseGetData(functionMask, CLASS_HEAD, &thisYaw, &thisPitch, &thisRoll, &dummy);

        // The yaw is rounded toward zero to a multiple of 64 where the game
        // wants it coarse; C division truncates toward zero.
        if (profile.quantiseyaw == 1)
            thisYaw = (int16_t)(thisYaw / YAW_STEP * YAW_STEP);

        // Axis 0: the change in yaw, previous minus current.
        int32_t yaw = 0;
        if (config.headmoves == 1) {
            int32_t d = Difference16(lastYaw, thisYaw);
            if (OutsideBand(d, config.headyawthresh))
                yaw = ShiftLeft16(d, config.headyawdiv);
        }
        control.axes[0] = yaw;

        // Axis 2: the roll as it stands, not its change.
        control.axes[2] = OutsideBand(thisRoll, config.headrollthresh) ? ShiftRight16(thisRoll, config.headrolldiv) : 0;

        // Axis 1: the change in pitch, current minus the pitch of the last
        // change that counted, so a slow drift builds up until it passes
        // the dead band. Passing it and ending inside the level band marks
        // the head back at level for this one poll.
        if (thisPitch < HEAD_PITCH_LOW)
            thisPitch = HEAD_PITCH_LOW;
        else if (thisPitch > HEAD_PITCH_HIGH)
            thisPitch = HEAD_PITCH_HIGH;
        int32_t d = Difference16(thisPitch, lastPitch);
        if (OutsideBand(d, config.headpitchthresh)) {
            control.axes[1] = ShiftLeft16(d, config.headpitchdiv);
            if (thisPitch > -config.headpitchthresh && thisPitch < config.headpitchthresh)
                buttonstate |= SLOT_HEADLEVEL;
            lastPitch = thisPitch;
        } else {
            control.axes[1] = 0;
        }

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
        int16_t b = puckbuttons;
        int16_t mutex = 0;
        if ((b & 7) == 7 && config.buttons[7] >= 0) {
            buttonstate |= 0x08;
        } else {
            if ((b & 3) == 3 && config.buttons[3] >= 0) {
                buttonstate |= 0x20;
                mutex = 3;
            }
            if ((b & 5) == 5 && config.buttons[5] >= 0) {
                buttonstate |= 0x10;
                mutex = 5;
            }
            if ((b & 6) == 6 && config.buttons[6] >= 0) {
                buttonstate |= 0x40;
                mutex = 6;
            }
            if ((b & 1) && !(mutex & 1) && config.buttons[1] >= 0)
                buttonstate |= 0x01;
            if ((b & 2) && !(mutex & 2) && config.buttons[2] >= 0)
                buttonstate |= 0x02;
            if ((b & 4) && !(mutex & 4) && config.buttons[4] >= 0)
                buttonstate |= 0x04;
        }
    }

    control.buttonstate = buttonstate;
}

void ResetDeviceInput()
{
    lastYaw = 0;
    lastPitch = 0;
}
