// The control interrupt: choosing its vector, installing the handler on a
// private stack, serving requests and giving the vector back.
#include "bridge.h"
#include "console.h"
#include "text.h"

// The handler's statics. The DOS entry stub reads and writes them by name.
RESIDENT_BSS int32_t control_started;
RESIDENT_BSS uint16_t control_stacksegment;
RESIDENT_BSS uint16_t control_stackpointer;
RESIDENT_BSS uint16_t old_stacksegment;
RESIDENT_BSS uint32_t old_stackpointer;
RESIDENT_BSS uint32_t oldcontrolvector;
RESIDENT_BSS void* control_stack;

namespace {

enum {
    FIRST_FREE_CANDIDATE = FIRST_FREE_VECTOR,
    DEFAULT_VECTOR = 0x66,  // also the last candidate
    OPCODE_IRET = 0xCF,
    STACK_TOP_GAP = 8,  // the stack starts this far below the block's end
};

// A vector is free when nothing is installed (0000:0000) or when it points
// at a bare IRET.
int VectorFree(uint8_t vector)
{
    return ReadVectorEntry(vector) == 0 || ReadVectorTarget(vector) == OPCODE_IRET;
}

uint16_t ChooseVector()
{
    for (uint16_t vector = FIRST_FREE_CANDIDATE; vector <= DEFAULT_VECTOR; vector++)
        if (VectorFree((uint8_t)vector))
            return vector;
    PrintOut(NAMING_HEX("Warning: no free interrupt vectors were found between 0x60 and 0x65.\n"
                        "You can specify a vector in the INI file with the vector = ?? command.\n"
                        "Press a key to continue.\n",
                        FIRST_FREE_CANDIDATE, DEFAULT_VECTOR - 1));
    ReadKey();
    PrintOut(NAMING_HEX("Using default vector 0x66\n", DEFAULT_VECTOR));
    return DEFAULT_VECTOR;
}

}  // namespace

int VectorReserved(uint8_t vector)
{
    return vector < FIRST_FREE_VECTOR || vector == EMM_VECTOR ||
           (vector >= SECOND_PIC_FIRST_VECTOR && vector <= SECOND_PIC_LAST_VECTOR);
}

void SetupVector()
{
    // A configured vector is taken as it stands; only its low byte selects
    // the table entry, the whole value goes to the game.
    uint16_t vector = config.vector == -1 ? ChooseVector() : (uint16_t)config.vector;
    control.intnum = vector;
    control_stack = NearAlloc(CONTROL_STACK_SIZE);
    if (!control_stack) {
        control_started = 0;
        return;
    }
    control_stacksegment = DataSegment();
    control_stackpointer = (uint16_t)((uintptr_t)control_stack + CONTROL_STACK_SIZE - STACK_TOP_GAP);
    oldcontrolvector = GetVector((uint8_t)vector);
    SetVector((uint8_t)vector, ControlHandlerAddress());
    control_started = 1;
}

RESIDENT void ShutdownVector()
{
    if (control_started == 0)
        return;
    control_started = 0;
    SetVector((uint8_t)control.intnum, oldcontrolvector);
    NearFree(control_stack);
    control_stack = nullptr;
}

RESIDENT void ServeControlRequest()
{
    // The game writes the command behind the compiler's back.
    if (*(volatile uint16_t*)&control.command == COMMAND_INPUT)
        GetDeviceInput();
}
