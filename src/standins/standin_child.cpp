// A stand-in for starting the game: it records the command line and acts
// as the game, raising the control interrupt for each scripted request.
#include "bridge.h"
#include "standins.h"
#include "profiles.h"

STANDINCHILD standinChild;

namespace {

std::vector<uint8_t> BlockBytes()
{
    const uint8_t* p = (const uint8_t*)&control;
    return std::vector<uint8_t>(p, p + sizeof control);
}

}  // namespace

void ReleaseStartupHalf()
{
    standinChild.released++;
}

int RunProgram(const char* program, const char* tail)
{
    standinChild.runs++;
    standinChild.program = program;
    standinChild.tail = tail;
    if (standinChild.fails)
        return -1;
    standinChild.firstBlock = BlockBytes();
    for (uint16_t command : standinChild.commands) {
        control.command = command;
        RaiseStandinInterrupt((uint8_t)control.intnum);
        standinChild.blocks.push_back(BlockBytes());
    }
    return 0;
}

void ResetStandins()
{
    standinDriver = STANDINDRIVER();
    standinKeys.clear();
    pendingKeyCode = -1;
    standinKeysFromInput = 0;
    standinKeysExhausted = 0;
    standinReadFailAt = -1;
    standinHeapFails = 0;
    for (int i = 0; i < 256; i++) {
        standinVectors[i] = 0;
        standinVectorTargets[i] = 0;
    }
    // Something (a mouse driver, the tracker driver) serves INT 33h.
    standinVectors[0x33] = STANDIN_INT33_HANDLER;
    standinChild = STANDINCHILD();
    standinStdout.clear();
    standinStderr.clear();
    standinWriteFailed = 0;
}

void StartStandinProfile(char which)
{
    ResetStandins();
    const GAMEROW* row = FindGameRow(which);
    profile = row ? *row->profile : *gameRows[0].profile;
    DefaultConfig();
    ResetDeviceInput();
}
