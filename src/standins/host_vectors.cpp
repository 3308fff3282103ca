// A stand-in for the real-mode interrupt vector table.
#include "bridge.h"
#include "host.h"

uint32_t hostVectors[256];
uint8_t hostVectorTargets[256];

namespace {
const uint32_t HANDLER_ADDRESS = 0x1000u << 16 | 0x0200u;
}

uint32_t ReadVectorEntry(uint8_t vector)
{
    return hostVectors[vector];
}

uint8_t ReadVectorTarget(uint8_t vector)
{
    return hostVectorTargets[vector];
}

uint32_t GetVector(uint8_t vector)
{
    return hostVectors[vector];
}

void SetVector(uint8_t vector, uint32_t handler)
{
    hostVectors[vector] = handler;
}

void SetVectorAtStartup(uint8_t vector, uint32_t handler)
{
    SetVector(vector, handler);
}

uint32_t ControlHandlerAddress()
{
    return HANDLER_ADDRESS;
}

int HostRaiseInterrupt(uint8_t vector)
{
    if (hostVectors[vector] != HANDLER_ADDRESS)
        return 0;
    ServeControlRequest();
    return 1;
}

// The host has no INT 23h or INT 24h to take: a break there is a signal.
void TakeBreakAndErrors()
{
}
