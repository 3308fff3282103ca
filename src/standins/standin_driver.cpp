// A stand-in for the tracker's resident driver behind INT 33h.
#include "standins.h"

// Plays the tracker driver from the records in standinDriver. A call is logged first, then dropped
// with its registers unchanged if the driver is absent or the identifier in AH differs; otherwise
// AL picks the reply and BH the device class.
STANDINDRIVER standinDriver;

namespace {

// Returns null only when there are no readings. The index is advanced even past the end, where the
// last entry keeps being served, so it counts the polls made.
const STANDINREADING* Reading(size_t* next)
{
    if (standinDriver.readings.empty())
        return nullptr;
    size_t i = *next < standinDriver.readings.size() ? *next : standinDriver.readings.size() - 1;
    (*next)++;
    return &standinDriver.readings[i];
}

}  // namespace

void CallDriver(REGS* r, SREGS* segs)
{
    STANDINDRIVERCALL call = {*r, segs == nullptr, segs ? *segs : SREGS{}};
    standinDriver.calls.push_back(call);
    if (!standinDriver.present)
        return;  // nothing answers: every register comes back as it went
    uint8_t ah = (uint8_t)(r->ax >> 8), al = (uint8_t)r->ax;
    if (al == 0x7F) {
        if (ah == standinDriver.id)
            r->ax = (uint16_t)(0x7F00 | standinDriver.id);
        return;
    }
    if (ah != standinDriver.id)
        return;
    uint8_t cls = (uint8_t)(r->bx >> 8);
    switch (al) {
    case 0x70: {
        const STANDINREADING* p = Reading(cls == 3 ? &standinDriver.headNext : &standinDriver.puckNext);
        // An empty script still answers a poll, with every axis and button at zero.
        STANDINREADING zero = {0, 0, 0, 0, 0, 0};
        if (!p)
            p = &zero;
        if (cls == 3) {
            r->bx = (uint16_t)p->headyaw;
            r->cx = (uint16_t)p->headpitch;
            r->dx = (uint16_t)p->headroll;
            r->ax = 0;
        } else {
            r->bx = 0;
            r->cx = (uint16_t)p->puckpitch;
            r->dx = (uint16_t)p->puckroll;
            // Only the low byte of the buttons is kept, leaving AH zero: -1 becomes 00FFh.
            r->ax = (uint16_t)(uint8_t)p->puckbuttons;
        }
        break;
    }
    case 0x91:
        if (standinDriver.dosboxChanged)
            r->ax = 0;
        break;
    case 0x08:
        if (cls == 3)
            standinDriver.zeroRequests++;
        r->ax = 0;
        break;
    default:
        r->ax = 0;
        break;
    }
}
