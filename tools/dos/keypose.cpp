// KEYPOSE: poses typed as keys, for TRACKSIM's mailbox.
//
//   KEYPOSE       installs it on INT 15h (the keyboard's scan codes);
//                 TRACKSIM must be resident already.
//   KEYPOSE /U    removes the resident copy (if it is on top of INT 15h).
//
// The browser page writes its poses straight into TRACKSIM's mailbox where
// it can reach the emulated PC's memory; where it cannot, it types them
// with keys the emulator's own interface takes, and KEYPOSE turns those
// keys into poses in the mailbox before they reach the keyboard buffer
// (the keys and their meaning: keypose_isr.S).
//
// Exit status 0, 1 when TRACKSIM is missing or a copy is (or is not)
// resident against the request, 2 for a usage error.
#include "console.h"
#include "dos.h"
#include "dosprog.h"
#include "platform.h"
#include "switches.h"
#include "trackmailbox.h"
#include "version.h"

namespace {

#pragma pack(push, 1)
struct KEYHEADER {
    char signature[8];
    uint16_t version;
    uint16_t reserved;
    uint32_t oldVector;
};
#pragma pack(pop)
static_assert(sizeof(KEYHEADER) == 16, "KEYHEADER must match keypose_isr.S");

enum {
    EXIT_OK = 0,
    EXIT_RESIDENT = 1,
    EXIT_USAGE = 2,
    KEYBOARD_VECTOR = 0x15,
};

}  // namespace

extern "C" {
extern KEYHEADER KeyHeader;
extern uint16_t KeyMailbox[2];
void KeyHandler();
extern uint8_t __res_file_end[];
}

namespace {

const char usage[] = "usage: KEYPOSE [/U]\n";

// The segment of the resident copy INT 15h points at, or 0: its handler
// where ours is, our header's signature and version before it.
uint16_t FindResident()
{
    return ResidentCopyAt(GetVector(KEYBOARD_VECTOR), (uint16_t)(uintptr_t)&KeyHandler, -(int16_t)sizeof KeyHeader,
                          &KeyHeader, offsetof(KEYHEADER, reserved));
}

// Points INT 15h at handler with breaks and critical errors taken, so
// that a Ctrl-C does not end the program half way; DOS puts INT 23h and
// INT 24h back from the program segment prefix when the program ends or
// stays resident.
void HandOver(uint32_t handler)
{
    TakeBreakAndErrorsAtStartup();
    SetVector(KEYBOARD_VECTOR, handler);
}

int Remove()
{
    uint16_t segment = FindResident();
    if (!segment) {
        PrintOut("KEYPOSE is not resident (or not on top of INT 15h).\n");
        return EXIT_RESIDENT;
    }
    KEYHEADER header;
    ReadFar(segment, (uint16_t)((uintptr_t)&KeyHandler - sizeof header), &header, sizeof header);
    HandOver(header.oldVector);
    FreeSegment(segment);
    PrintOut("KEYPOSE removed.\n");
    return EXIT_OK;
}

int Install()
{
    if (FindResident()) {
        PrintOut("KEYPOSE is already resident.\n");
        return EXIT_RESIDENT;
    }
    uint16_t segment, offset;
    if (!FindTrackMailbox(&segment, &offset)) {
        PrintOut("KEYPOSE: TRACKSIM with a pose mailbox is not loaded.\n");
        return EXIT_RESIDENT;
    }
    KeyMailbox[0] = offset;
    KeyMailbox[1] = segment;
    KeyHeader.oldVector = GetVector(KEYBOARD_VECTOR);
    uint16_t paragraphs = (uint16_t)(((uintptr_t)__res_file_end + 15) >> 4);
    PrintOut("KEYPOSE installed: poses from keys into TRACKSIM's mailbox,\n  %u bytes resident.\n",
             (unsigned)paragraphs * 16);
    HandOver(FarEntry(CodeSegment(), &KeyHandler));
    StayResident(paragraphs);
}

}  // namespace

int main(int argc, char** argv)
{
    if (AsksForUsage(argc, argv)) {
        PrintOut("%sKEYPOSE " ZAVI_VERSION "\n", usage);
        return EXIT_OK;
    }
    if (argc == 2 && SameNoCase(argv[1], "/U"))
        return Remove();
    if (argc != 1) {
        PrintOut("%s", usage);
        return EXIT_USAGE;
    }
    return Install();
}
