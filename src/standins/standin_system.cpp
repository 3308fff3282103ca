// Environment, heap and addresses on the host.
#include "standins.h"
#include <stdlib.h>
#include <string.h>

int standinHeapFails;

int GetEnvironment(const char* name, char* value, unsigned size)
{
    const char* found = getenv(name);
    if (!found)
        return 0;
    size_t n = strlen(found);
    int whole = n <= size - 1;
    if (!whole)
        n = size - 1;
    memcpy(value, found, n);
    value[n] = '\0';
    return whole ? 1 : -1;
}

void* NearAlloc(unsigned size)
{
    return standinHeapFails ? nullptr : malloc(size);
}

void NearFree(void* block)
{
    free(block);
}

// A fixed pretend data segment; offsets are the low 16 bits of the real
// address, so the block's "linear address" is stable within one run.
uint16_t DataSegment()
{
    return 0x1000;
}

uint32_t LinearAddress(const void* object)
{
    return (uint32_t)DataSegment() * 16 + (uint32_t)((uintptr_t)object & 0xFFFF);
}

int RunStartupStep(int (*step)(int, char**), int argc, char** argv)
{
    return step(argc, argv);
}

int RunStartupStep(int (*step)())
{
    return step();
}
