// DOS services through INT 21h: console and file handles, the environment,
// memory and starting a program.
#include "platform.h"
#include "dos.h"

extern "C" int DosExec(const char* program, void* parameters);
extern "C" char __res_paragraphs[];

namespace {

// INT 21h with AH=ah, BX, CX, DX as given. Returns AX, or -1 when DOS
// reports failure through the carry flag.
int CallDos(uint8_t ah, uint8_t al, uint16_t bx, uint16_t cx, uint16_t dx)
{
    uint16_t ax = (uint16_t)(ah << 8 | al);
    uint8_t failed;
    __asm__ volatile("int $0x21\n\tsetc %1" : "+a"(ax), "=qm"(failed), "+b"(bx), "+c"(cx), "+d"(dx) : : "memory", "cc");
    return failed ? -1 : ax;
}

}  // namespace

void WriteHandle(int handle, const char* text, unsigned n)
{
    // Text-mode output, as DOS programs write it: every LF goes out as
    // CR LF, so that lines start at the left edge of the screen.
    static const char lineEnd[2] = {'\r', '\n'};
    unsigned from = 0;
    for (unsigned i = 0; i <= n; i++) {
        if (i < n && text[i] != '\n')
            continue;
        if (i > from)
            CallDos(0x40, 0, (uint16_t)handle, (uint16_t)(i - from), (uint16_t)(uintptr_t)(text + from));
        if (i < n)
            CallDos(0x40, 0, (uint16_t)handle, 2, (uint16_t)(uintptr_t)lineEnd);
        from = i + 1;
    }
}

int OpenFile(const char* path)
{
    return CallDos(0x3D, 0x00, 0, 0, (uint16_t)(uintptr_t)path);
}

int ReadFile(int handle, char* buffer, unsigned n)
{
    return CallDos(0x3F, 0, (uint16_t)handle, (uint16_t)n, (uint16_t)(uintptr_t)buffer);
}

void CloseFile(int handle)
{
    CallDos(0x3E, 0, (uint16_t)handle, 0, 0);
}

int HandleIsDevice(int handle)
{
    // IOCTL get device information: bit 7 of DX is set for a device. A
    // handle DOS cannot tell about is not taken for a file either.
    uint16_t ax = 0x4400, bx = (uint16_t)handle, dx = 0;
    uint8_t failed;
    __asm__ volatile("int $0x21\n\tsetc %1" : "+a"(ax), "=qm"(failed), "+b"(bx), "+d"(dx) : : "memory", "cc");
    return failed || (dx & 0x80) != 0;
}

int GetEnvironment(const char* name, char* value, unsigned size)
{
    // The environment block: NAME=value strings, each zero-terminated, up
    // to an empty one. Its segment is at PSP:2Ch.
    uint16_t env = PspWord(0x2C);
    if (env == 0)
        return 0;
    uint16_t at = 0;
    while (PeekFarByte(env, at) != 0 && at < 0x8000) {
        uint16_t i = 0;
        while (name[i] && PeekFarByte(env, (uint16_t)(at + i)) == (uint8_t)name[i])
            i++;
        if (name[i] == '\0' && PeekFarByte(env, (uint16_t)(at + i)) == '=') {
            uint16_t from = (uint16_t)(at + i + 1);
            unsigned n = 0;
            for (uint8_t c; n + 1 < size && (c = PeekFarByte(env, (uint16_t)(from + n))) != 0; n++)
                value[n] = (char)c;
            value[n] = '\0';
            return PeekFarByte(env, (uint16_t)(from + n)) == 0 ? 1 : -1;
        }
        while (PeekFarByte(env, at) != 0)
            at++;
        at++;
    }
    return 0;
}

uint16_t DataSegment()
{
    return CodeSegment();
}

uint32_t LinearAddress(const void* object)
{
    return (uint32_t)DataSegment() * 16 + (uint16_t)(uintptr_t)object;
}

namespace {

#pragma pack(push, 1)
struct EXECBLOCK {
    uint16_t environment;  // 0: a copy of ours
    uint16_t tailOffset, tailSegment;
    uint16_t fcb1Offset, fcb1Segment;
    uint16_t fcb2Offset, fcb2Segment;
};
#pragma pack(pop)

enum { TAIL_MAX = 126, PSP_TAIL = 0x80 };

}  // namespace

RESIDENT void ReleaseStartupHalf()
{
    uint16_t ax = 0x4A00;
    uint16_t bx = (uint16_t)(uintptr_t)__res_paragraphs;
    __asm__ volatile("pushw %%es\n\tpushw %%cs\n\tpopw %%es\n\tint $0x21\n\tpopw %%es"
                     : "+a"(ax), "+b"(bx)
                     :
                     : "memory", "cc");
}

RESIDENT int RunProgram(const char* program, const char* tail)
{
    // The command tail: a length byte, a blank, the text, CR. It is built
    // where DOS put the program's own tail, at PSP:80h: that one has been
    // read long before, and the PSP stays in memory anyway, so the tail
    // costs neither stack nor data kept under the game.
    char* line = (char*)(uintptr_t)PSP_TAIL;
    unsigned n = 0;
    line[1] = ' ';
    while (tail[n]) {
        if (n + 1 >= TAIL_MAX)
            return -1;
        line[2 + n] = tail[n];
        n++;
    }
    line[0] = (char)(n + 1);
    line[2 + n] = '\r';
    uint16_t segment = CodeSegment();
    EXECBLOCK block = {0, (uint16_t)(uintptr_t)line, segment, 0x5C, segment, 0x6C, segment};
    return DosExec(program, &block);
}
