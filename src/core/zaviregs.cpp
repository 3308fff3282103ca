// The tracker driver's register protocol on INT 33h.
#include "zaviregs.h"

// Shared by every call and never reset between calls: whatever a call does
// not load goes out as the previous call left it.
RESIDENT_BSS REGS regs;
RESIDENT_BSS SREGS sregs;

namespace {

enum {
    CODE_STATUS = 0x7F,
    CODE_GETDATA = 0x70,
    CODE_SETVIDEO = 0x71,
    CODE_SETVIDEOPAGE = 0x80,
    CODE_SETZERO = 0x08,
    CODE_RESETZERO = 0x07,
    CODE_DOSBOX = 0x91,
};

// A per-device call: class in BH, 1 in BL. Returns AH. Inlined into each
// caller, so that a poll does not pay for one more call level.
inline __attribute__((always_inline)) int16_t CallDevice(uint16_t function, uint8_t code, int16_t cls)
{
    regs.ax = (uint16_t)(function | code);
    regs.bx = (uint16_t)(((uint16_t)cls << 8) | 1);
    CallDriver(&regs, &sregs);
    return (int16_t)(regs.ax >> 8);
}

// With nothing at all on INT 33h (no mouse driver either) raising it
// would jump to address 0; such a machine has no driver to ask.
int DriverInterruptSet()
{
    return ReadVectorEntry(DRIVER_INTERRUPT) != 0;
}

}  // namespace

uint16_t SenseStatus()
{
    if (!DriverInterruptSet())
        return 0;
    for (uint16_t id = DRIVER_FIRST_ID; id <= DRIVER_LAST_ID; id++) {
        regs.ax = (uint16_t)(id << 8 | CODE_STATUS);
        regs.bx = regs.cx = regs.dx = 0;
        CallDriver(&regs, nullptr);
        // The driver answers by swapping the two bytes of AX.
        if (regs.ax == (uint16_t)(CODE_STATUS << 8 | id))
            return (uint16_t)(id << 8);
    }
    return 0;
}

RESIDENT int16_t SenseGetData(uint16_t function, int16_t cls, int16_t* yaw, int16_t* pitch, int16_t* roll,
                              int16_t* buttons)
{
    int16_t result = CallDevice(function, CODE_GETDATA, cls);
    *yaw = (int16_t)regs.bx;
    *pitch = (int16_t)regs.cx;
    *roll = (int16_t)regs.dx;
    *buttons = (int16_t)(regs.ax & 0xFF);
    return result;
}

int16_t SenseSetVideo(uint16_t function, int16_t cls, int16_t mode)
{
    regs.cx = (uint16_t)mode;
    return CallDevice(function, CODE_SETVIDEO, cls);
}

int16_t SenseSetVideoPage(uint16_t function, int16_t cls, int16_t page)
{
    regs.cx = (uint16_t)page;
    return CallDevice(function, CODE_SETVIDEOPAGE, cls);
}

int16_t SenseSetZero(uint16_t function, int16_t cls)
{
    return CallDevice(function, CODE_SETZERO, cls);
}

int16_t SenseReSetZero(uint16_t function, int16_t cls)
{
    return CallDevice(function, CODE_RESETZERO, cls);
}

int16_t SenseDosBox(uint16_t function)
{
    if (!DriverInterruptSet())
        return 0;
    uint16_t sent = (uint16_t)(function | CODE_DOSBOX);
    regs.ax = sent;
    regs.bx = 0;
    CallDriver(&regs, &sregs);
    return regs.ax != sent ? 1 : 0;
}
