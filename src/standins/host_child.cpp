// A stand-in for starting the game: it records the command line and acts
// as the game, raising the control interrupt for each scripted request.
#include "bridge.h"
#include "host.h"
#include "profiles.h"

HOSTCHILD hostChild;

namespace {

std::vector<uint8_t> BlockBytes()
{
    const uint8_t* p = (const uint8_t*)&control;
    return std::vector<uint8_t>(p, p + sizeof control);
}

}  // namespace

void ReleaseStartupHalf()
{
    hostChild.released++;
}

int RunProgram(const char* program, const char* tail)
{
    hostChild.runs++;
    hostChild.program = program;
    hostChild.tail = tail;
    if (hostChild.fails)
        return -1;
    hostChild.firstBlock = BlockBytes();
    for (uint16_t command : hostChild.commands) {
        control.command = command;
        HostRaiseInterrupt((uint8_t)control.intnum);
        hostChild.blocks.push_back(BlockBytes());
    }
    return 0;
}

void HostReset()
{
    hostDriver = HOSTDRIVER();
    hostKeys.clear();
    pendingKeyCode = -1;
    hostKeysFromInput = 0;
    hostKeysExhausted = 0;
    hostReadFailAt = -1;
    hostHeapFails = 0;
    for (int i = 0; i < 256; i++) {
        hostVectors[i] = 0;
        hostVectorTargets[i] = 0;
    }
    // Something (a mouse driver, the tracker driver) serves INT 33h.
    hostVectors[0x33] = HOST_INT33_HANDLER;
    hostChild = HOSTCHILD();
    hostStdout.clear();
    hostStderr.clear();
    hostWriteFailed = 0;
}

void HostStartProfile(char which)
{
    HostReset();
    const GAMEROW* row = FindGameRow(which);
    profile = row ? *row->profile : *gameRows[0].profile;
    DefaultConfig();
    ResetDeviceInput();
}
