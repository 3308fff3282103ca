// zavilink --puck gamepad: a game controller stands in for the tracker's
// puck, through SDL2's game controller API (no window needed). The left
// stick's vertical axis is the puck's pitch, its horizontal axis the
// puck's roll; three buttons are puck buttons 1, 2 and 3.
#ifndef ZAVI_GAMEPAD_H
#define ZAVI_GAMEPAD_H

#include <stdint.h>
#include <string>
#include "zaviframe.h"

enum { PUCK_BUTTONS = 3, PUCK_SCALE_DEFAULT = 16384 };

struct PUCKOPTIONS {
    bool gamepad = false;
    bool haveScale = false, haveButtons = false;
    int scale = PUCK_SCALE_DEFAULT;          // units at full deflection
    int buttons[PUCK_BUTTONS] = {0, 1, 2};  // SDL's buttons A, B and X
};

// What the frames carry for the puck.
struct PUCKSTATE {
    bool present = false;  // a controller is attached
    int16_t pitch = 0, roll = 0;
    uint8_t buttons = 0;   // bit 0..2: puck buttons 1..3
};

// The puck's options, given their name and value: --puck gamepad,
// --puck-scale UNITS, --puck-buttons B1,B2,B3. Returns 1 when name is one
// of them, -1 with *problem when its value is bad, 0 when it is not one.
int ParsePuckOption(const std::string& name, const std::string& value, PUCKOPTIONS* options,
                    std::string* problem);

// After the whole command line: --puck-scale and --puck-buttons go with
// --puck gamepad. Returns false with a one-line *problem.
bool CheckPuckOptions(const PUCKOPTIONS& options, std::string* problem);

// A stick axis (-32768..32767) in puck units: full deflection either way
// is +-scale, rounded to the nearest.
int16_t StickToUnits(int16_t axis, int scale);

// Puts the puck into a frame: its fields and the present flag while a
// controller is attached; fields 0 and the flag clear without one.
void PutPuck(LINKFRAME* frame, const PUCKSTATE& puck);

struct LINK;
// Starts SDL's game controller subsystem and polls it on the link's
// event loop: a controller plugged in becomes the puck, changes go out
// as frames, unplugging it sends a released, centred puck. Returns false
// with a one-line *problem when SDL cannot start.
bool OpenGamepad(LINK* link, std::string* problem);
// Closes the controller and SDL (after the link has stopped).
void CloseGamepad(LINK* link);
// The puck's part of the status line.
std::string GamepadStatus(const LINK* link);

#endif
