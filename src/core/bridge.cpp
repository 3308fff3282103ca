// Settings, their defaults and the control block as the game first sees it.
#include "bridge.h"
#include "text.h"
#include "zaviregs.h"

// DefaultConfig copies from `profile`, so the profile has to be filled in first. SetupControl then
// turns the finished settings into the maps in `control`, writing only the entries in use, so it
// relies on ClearControl having marked the others as unused.
RESIDENT_BSS DRVCONFIG config;
RESIDENT_BSS GAMEPROFILE profile;
RESIDENT_BSS ExternalControlInfo control;
CONFIGCUT configCut;

namespace {

// Combination index feeding each of the button slots 0..6.
const uint8_t slotCombination[7] = {1, 2, 4, 7, 5, 3, 6};

}  // namespace

void DefaultConfig()
{
    CopyBounded(config.application, profile.application, sizeof config.application);
    config.arguments[0] = '\0';
    configCut.application = configCut.arguments = 0;
    config.vector = -1;
    config.debug = 0;
    config.headset = 1;
    // Shift counts, not divisors: a roll of 6400 passes the 2000 dead band and reaches the game as
    // 6400 >> 6 = 100, while a pitch change of 100 becomes 100 << 4 = 1600.
    config.headrolldiv = 6;
    config.headpitchdiv = 4;
    config.headyawdiv = 0;
    config.headrollthresh = 2000;
    config.headpitchthresh = 50;
    config.headyawthresh = 0;
    config.headmoves = 1;
    config.puck = 1;
    config.puckrolldiv = 4;
    config.puckpitchdiv = 0;
    config.puckrollthresh = 1000;
    config.puckpitchthresh = 2000;
    config.puckmoves = 1;
    // The index is a bit mask of the buttons held, so 0, no button, has no binding.
    for (int i = 1; i < 8; i++) {
        config.buttons[i] = profile.buttons[i];
        config.doublebuttons[i] = NO_FUNCTION;
    }
}

void ClearControl()
{
    uint8_t* bytes = (uint8_t*)&control;
    for (unsigned i = 0; i < sizeof control; i++)
        bytes[i] = 0;
    control.id = CONTROL_ID;
    for (int slot = 0; slot < 32; slot++)
        control.buttonmap[slot][0] = control.buttonmap[slot][1] = NO_FUNCTION;
    // Zero is a real axis code, so unused entries need NO_FUNCTION.
    for (int axis = 0; axis < 6; axis++) {
        control.analogaxesmap[axis] = NO_FUNCTION;
        control.digitalaxesmap[axis][0] = control.digitalaxesmap[axis][1] = NO_FUNCTION;
    }
}

void SetupControl()
{
    if (config.headset == 1) {
        control.analogaxesmap[0] = 0;
        control.analogaxesmap[1] = 5;
        control.analogaxesmap[2] = 1;
    }
    if (config.puck == 1) {
        // Set again for runs without a headset, since the puck's roll is added to axis 0.
        control.analogaxesmap[0] = 0;
        // Which way round the puck's pitch sends the game's two digital
        // codes depends on how the driver answers code 0x91.
        int changed = SenseDosBox(functionMask) != 0;
        control.digitalaxesmap[3][0] = changed ? 1 : 0;
        control.digitalaxesmap[3][1] = changed ? 0 : 1;
        // Must agree with the bits GetDeviceInput sets: mask 3 (buttons 1 and 2) raises 0x20, slot
        // 5, and slotCombination[5] is 3.
        for (int slot = 0; slot < 7; slot++)
            control.buttonmap[slot][0] = (uint8_t)config.buttons[slotCombination[slot]];
    }
    control.buttonmap[7][0] = profile.alwaysoncode;
    control.buttonmap[8][0] = profile.headlevelcode;
    if (config.puck == 1) {
        for (int slot = 0; slot < 7; slot++)
            control.buttonmap[slot][1] = (uint8_t)config.doublebuttons[slotCombination[slot]];
    }
}
