// The gamepad puck's tests run on either back end, with test controllers
// each back end's own test file provides: SDL's virtual joystick
// (gamepad_sdl_test.cpp), or a stand-in for XInputGetState
// (gamepad_xinput_test.cpp), since Wine shows no controller.
#ifndef ZAVI_GAMEPAD_TEST_H
#define ZAVI_GAMEPAD_TEST_H

#include <stdint.h>
#include <string>
#include <vector>

struct TESTPAD;

// Readies the back end for test controllers, none plugged in; before
// OpenGamepad.
void PrepareTestPads();

// The rest on the link's thread, after OpenGamepad.
// Plugs a test controller in; null, with *problem, when that fails.
TESTPAD* PlugInTestPad(std::string* problem);
// Its left stick (right and down positive, as PADSTATE has it) and the
// PADBUTTONs held, all others let go.
void MoveTestPad(TESTPAD* pad, int16_t stickX, int16_t stickY, const std::vector<int>& held);
void UnplugTestPad(TESTPAD* pad);

// The name the status line gives the order-th test controller plugged
// in (0 the first) while the others are still there.
std::string TestPadName(int order);

#endif
