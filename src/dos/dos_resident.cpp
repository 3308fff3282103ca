// Finding a resident copy of a program by its mark; see dosprog.h.
#include "dos.h"
#include "dosprog.h"

uint16_t CopyInMemory(uint16_t at, const void* mark, unsigned length)
{
    // A memory control block's head: 'M', or 'Z' for the last; its owner's
    // segment; its size in paragraphs, after the head's own.
#pragma pack(push, 1)
    struct {
        uint8_t type;
        uint16_t owner, size;
    } head;
#pragma pack(pop)
    uint16_t block = FirstMemoryBlock(), own = CodeSegment();
    // A broken chain ends the walk; so does a count no real chain reaches.
    for (unsigned count = 0; count < 4096; count++) {
        ReadFar(block, 0, &head, sizeof head);
        if (head.type != 'M' && head.type != 'Z')
            break;
        uint16_t program = (uint16_t)(block + 1);
        if (head.owner == program && program != own && HasMark(program, at, mark, length))
            return program;
        if (head.type == 'Z' || (uint32_t)program + head.size > 0xFFFFu)
            break;
        block = (uint16_t)(program + head.size);
    }
    return 0;
}
