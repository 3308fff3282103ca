// The DOS programs' file helpers; see dosprog.h.
#include "dos.h"
#include "dosprog.h"
#include "console.h"
#include "platform.h"

// Wraps the DOS file calls: creating and raw writing go through one INT 21h routine that turns a
// set carry flag into -1, while formatted text is built on the stack and handed to WriteHandle.
int Int21(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx, uint16_t* bxOut, int* error)
{
    uint8_t failed;
    __asm__ volatile("int $0x21\n\tsetc %1" : "+a"(ax), "=qm"(failed), "+b"(bx), "+c"(cx), "+d"(dx) : : "memory", "cc");
    if (bxOut)
        *bxOut = bx;
    if (failed) {
        if (error)
            *error = ax;
        return -1;
    }
    // AX widens unsigned, so FFFFh returns as 65535, distinct from -1.
    return ax;
}

int CreateFile(const char* path)
{
    return Int21(0x3C00, 0, 0, (uint16_t)(uintptr_t)path);
}

int WriteRaw(int handle, const void* data, unsigned n)
{
    int written = Int21(0x4000, (uint16_t)handle, (uint16_t)n, (uint16_t)(uintptr_t)data);
    // A full disk gives a short count with carry clear.
    return written == (int)n ? 0 : -1;
}

void FilePrint(int handle, const char* format, ...)
{
    char line[256];
    va_list args;
    va_start(args, format);
    int n = FormatText(line, sizeof line, format, args);
    va_end(args);
    if (n > (int)sizeof line - 1)
        n = (int)sizeof line - 1;
    WriteHandle(handle, line, (unsigned)n);
}
