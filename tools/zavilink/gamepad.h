// zavilink --puck gamepad: a game controller stands in for the tracker's
// puck, through SDL2's game controller API (no window needed). The left
// stick's vertical axis is the puck's pitch, its horizontal axis the
// puck's roll; three buttons are puck buttons 1, 2 and 3.
#ifndef ZAVI_GAMEPAD_H
#define ZAVI_GAMEPAD_H

#include <stdint.h>
#include <string>

// A controller button by SDL's name for it ("a", "b", "x", "y", "back",
// "start", "leftshoulder", ...): its number in SDL's game controller
// numbering, which PUCKOPTIONS.buttons holds; -1 for no such button.
int ControllerButton(const std::string& name);

struct LINK;
// Starts SDL's game controller subsystem and polls it on the link's
// event loop: a controller plugged in becomes the puck, changes go out
// as frames, unplugging it sends a released, centred puck. Returns false
// with a one-line *problem when SDL cannot start.
bool OpenGamepad(LINK* link, std::string* problem);
// Closes the controller and SDL (after the link has stopped).
void CloseGamepad(LINK* link);

#endif
