// The near heap: a first-fit list of blocks in a fixed area of the
// resident half (set aside by the linker script).
#include "platform.h"

extern "C" char __heap_start[], __heap_end[];

namespace {

struct BLOCK {
    uint16_t size;  // bytes of the block, header included
    uint16_t used;
};

RESIDENT_BSS int heapReady;

void PrepareHeap()
{
    BLOCK* first = (BLOCK*)__heap_start;
    first->size = (uint16_t)(__heap_end - __heap_start);
    first->used = 0;
    heapReady = 1;
}

}  // namespace

void* NearAlloc(unsigned size)
{
    if (!heapReady)
        PrepareHeap();
    unsigned need = (size + sizeof(BLOCK) + 1) & ~1u;
    for (char* at = __heap_start; at < __heap_end; at += ((BLOCK*)at)->size) {
        BLOCK* block = (BLOCK*)at;
        if (block->used || block->size < need)
            continue;
        if (block->size - need >= sizeof(BLOCK) + 2) {
            BLOCK* rest = (BLOCK*)(at + need);
            rest->size = (uint16_t)(block->size - need);
            rest->used = 0;
            block->size = (uint16_t)need;
        }
        block->used = 1;
        return block + 1;
    }
    return nullptr;
}

RESIDENT void NearFree(void* memory)
{
    if (!memory)
        return;
    ((BLOCK*)memory - 1)->used = 0;
    // Join free neighbours so that the area does not fragment.
    for (char* at = __heap_start; at < __heap_end; at += ((BLOCK*)at)->size) {
        BLOCK* block = (BLOCK*)at;
        while (!block->used && at + block->size < __heap_end && !((BLOCK*)(at + block->size))->used)
            block->size = (uint16_t)(block->size + ((BLOCK*)(at + block->size))->size);
    }
}
