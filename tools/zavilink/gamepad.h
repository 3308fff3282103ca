// zavilink --puck gamepad: a game controller stands in for the tracker's
// puck. The left stick's vertical axis is the puck's pitch, its
// horizontal axis the puck's roll; three buttons are puck buttons 1, 2
// and 3. The controller is read by one back end, chosen by the build:
// SDL2's game controller API (gamepad_sdl.cpp; no window needed), or
// XInput on Windows (gamepad_xinput.cpp). What they share (the names of
// the buttons, the puck made from a reading, when it goes out, its part
// of the status line) is gamepad.cpp's.
#ifndef ZAVI_GAMEPAD_H
#define ZAVI_GAMEPAD_H

#include <stdint.h>
#include <string>

// The controller buttons, numbered as SDL's game controller API numbers
// them; PUCKOPTIONS.buttons holds these numbers.
enum PADBUTTON {
    PAD_A,
    PAD_B,
    PAD_X,
    PAD_Y,
    PAD_BACK,
    PAD_GUIDE,
    PAD_START,
    PAD_LEFTSTICK,
    PAD_RIGHTSTICK,
    PAD_LEFTSHOULDER,
    PAD_RIGHTSHOULDER,
    PAD_DPUP,
    PAD_DPDOWN,
    PAD_DPLEFT,
    PAD_DPRIGHT,
    PAD_MISC1,
    PAD_PADDLE1,
    PAD_PADDLE2,
    PAD_PADDLE3,
    PAD_PADDLE4,
    PAD_TOUCHPAD,
    PAD_BUTTON_COUNT
};

// A controller button by SDL's name for it ("a", "b", "x", "y", "back",
// "start", "leftshoulder", ...; case does not count): its PADBUTTON; -1
// for no such button, or one the back end cannot read (XInput has no
// guide, paddle, touchpad or misc1 button).
int ControllerButton(const std::string& name);

struct LINK;
struct GAMEPAD;  // the puck's controller, as gamepad.cpp keeps it

// Starts the back end's controller support and polls it on the link's
// event loop: a controller plugged in becomes the puck, changes go out
// as frames, unplugging it sends a released, centred puck and another
// one attached takes over; the puck's part of the status line follows
// it. Returns null with a one-line *problem when the back end cannot
// start.
GAMEPAD* OpenGamepad(LINK* link, std::string* problem);
// Closes the controller and the back end (after the link has stopped);
// nothing for null.
void CloseGamepad(GAMEPAD* pad);

// The puck's part of the status line: the controller's name and the
// puck it makes, or that there is none.
std::string PuckStatus(const GAMEPAD* pad);

#endif
