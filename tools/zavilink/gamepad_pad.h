// Between the gamepad puck's shared part (gamepad.cpp) and the back end
// that reads the controller (gamepad_sdl.cpp or gamepad_xinput.cpp): what
// a back end provides, and what it hands over each time it is read.
#ifndef ZAVI_GAMEPAD_PAD_H
#define ZAVI_GAMEPAD_PAD_H

#include <stdint.h>
#include <string>
#include "gamepad.h"

// The controller in use, as read.
struct PADSTATE {
    bool attached = false;           // a controller is in use
    std::string name;                // its name, when attached
    int16_t stickX = 0, stickY = 0;  // the left stick, right and down positive
    uint32_t held = 0;               // bit n: PADBUTTON n held
};

struct PADS;  // the back end's own state

// The puck a reading makes, with the scale and the buttons of options;
// absent (released and centred) when no controller is in use.
struct PUCKOPTIONS;
struct PUCKSTATE;
PUCKSTATE PuckFromPad(const PADSTATE& state, const PUCKOPTIONS& options);

// ---- each back end ---------------------------------------------------------
// Whether the back end can read that button.
bool PadHasButton(int button);

// Starts the back end's controller support: its state, or null with a
// one-line *problem.
PADS* OpenPads(std::string* problem);

// Takes in the controllers plugged in and unplugged since the last call
// and reads the one in use; the first one plugged in is used until it
// goes, then another one attached. Called on the link's thread.
PADSTATE ReadPads(PADS* pads);

// Closes the controller in use and the back end.
void ClosePads(PADS* pads);

#endif
