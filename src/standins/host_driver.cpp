// A stand-in for the tracker's resident driver behind INT 33h.
#include "host.h"

// Answers driver calls from the scripted state in hostDriver. CallDriver logs each call, filters
// it by presence and identifier, then overwrites the registers with the reply; head and puck polls
// walk the same readings through separate indexes.
HOSTDRIVER hostDriver;

namespace {

const HOSTREADING* Reading(size_t* next)
{
    if (hostDriver.readings.empty())
        return nullptr;
    // Past the end the last entry repeats: with 3 readings, a next of 5 still gives entry 2.
    size_t i = *next < hostDriver.readings.size() ? *next : hostDriver.readings.size() - 1;
    (*next)++;
    return &hostDriver.readings[i];
}

}  // namespace

void CallDriver(REGS* r, SREGS* segs)
{
    // The registers are copied before any reply is written, so the log keeps what the caller sent.
    HOSTDRIVERCALL call = {*r, segs == nullptr, segs ? *segs : SREGS{}};
    hostDriver.calls.push_back(call);
    if (!hostDriver.present)
        return;  // nothing answers: every register comes back as it went
    uint8_t ah = (uint8_t)(r->ax >> 8), al = (uint8_t)r->ax;
    // The presence query swaps the bytes on a match: AX 607Fh comes back as 7F60h for identifier
    // 60h.
    if (al == 0x7F) {
        if (ah == hostDriver.id)
            r->ax = (uint16_t)(0x7F00 | hostDriver.id);
        return;
    }
    if (ah != hostDriver.id)
        return;
    uint8_t cls = (uint8_t)(r->bx >> 8);
    switch (al) {
    case 0x70: {
        const HOSTREADING* p = Reading(cls == 3 ? &hostDriver.headNext : &hostDriver.puckNext);
        HOSTREADING zero = {0, 0, 0, 0, 0, 0};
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
            r->ax = (uint16_t)(uint8_t)p->puckbuttons;
        }
        break;
    }
    case 0x91:
        if (hostDriver.dosboxChanged)
            r->ax = 0;
        break;
    case 0x08:
        if (cls == 3)
            hostDriver.zeroRequests++;
        r->ax = 0;
        break;
    default:
        r->ax = 0;
        break;
    }
}
