// Calls into the tracker's resident driver through INT 33h.
//
// One register record serves every call and is carried over from call to
// call: a register a call does not set goes out with whatever the previous
// call brought back. AX is always the driver's identifier (high byte of
// `function`) OR the call code.
#ifndef ZAVI_ZAVIREGS_H
#define ZAVI_ZAVIREGS_H

#include <stdint.h>
#include "platform.h"

extern REGS regs;
extern SREGS sregs;

enum {
    CLASS_HEAD = 3,
    CLASS_PUCK = 4,
    DRIVER_FIRST_ID = 0x60,
    DRIVER_LAST_ID = 0x70,
    DRIVER_INTERRUPT = 0x33,
};

// Looks for the driver at identifiers 0x60..0x70; returns identifier * 256
// or 0 when none answers.
uint16_t SenseStatus();
int16_t SenseGetData(uint16_t function, int16_t cls, int16_t* yaw, int16_t* pitch, int16_t* roll, int16_t* buttons);
int16_t SenseSetVideo(uint16_t function, int16_t cls, int16_t mode);
int16_t SenseSetVideoPage(uint16_t function, int16_t cls, int16_t page);
int16_t SenseSetZero(uint16_t function, int16_t cls);
int16_t SenseReSetZero(uint16_t function, int16_t cls);
// 1 when the driver changes AX for code 0x91, else 0.
int16_t SenseDosBox(uint16_t function);

#endif
