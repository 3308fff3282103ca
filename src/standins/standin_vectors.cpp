// A stand-in for the real-mode interrupt vector table.
#include "bridge.h"
#include "standins.h"

uint32_t standinVectors[256];
uint8_t standinVectorTargets[256];

namespace {
const uint32_t HANDLER_ADDRESS = 0x1000u << 16 | 0x0200u;
}

uint32_t ReadVectorEntry(uint8_t vector)
{
    return standinVectors[vector];
}

uint8_t ReadVectorTarget(uint8_t vector)
{
    return standinVectorTargets[vector];
}

uint32_t GetVector(uint8_t vector)
{
    return standinVectors[vector];
}

void SetVector(uint8_t vector, uint32_t handler)
{
    standinVectors[vector] = handler;
}

void SetVectorAtStartup(uint8_t vector, uint32_t handler)
{
    SetVector(vector, handler);
}

uint32_t ControlHandlerAddress()
{
    return HANDLER_ADDRESS;
}

int RaiseStandinInterrupt(uint8_t vector)
{
    if (standinVectors[vector] != HANDLER_ADDRESS)
        return 0;
    ServeControlRequest();
    return 1;
}

// The host has no INT 23h or INT 24h to take: a break there is a signal.
void TakeBreakAndErrors()
{
}
