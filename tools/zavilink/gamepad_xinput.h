// The XInput back end's one replaceable call (gamepad_xinput.cpp). The
// back end reads the controllers through XInputGetState, the system's
// (xinput1_4.dll, or xinput9_1_0.dll where that is missing), loaded from
// the system's folder when the gamepad opens. A stand-in put here before
// that is called instead: the tests' controllers, since Wine shows them
// none.
#ifndef ZAVI_GAMEPAD_XINPUT_H
#define ZAVI_GAMEPAD_XINPUT_H

#define WIN32_LEAN_AND_MEAN
#define NOUSER
#include <windows.h>
#include <xinput.h>

typedef DWORD(WINAPI* XINPUTGETSTATE)(DWORD user, XINPUT_STATE* state);

// Null: the system's, from the next OpenGamepad on.
void UseXInputGetState(XINPUTGETSTATE getState);

#endif
