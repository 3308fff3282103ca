// The SDL back end's test controllers (gamepad_test.h): SDL's virtual
// joystick, and the button names as SDL reads them.
#include <gtest/gtest.h>
#include <SDL.h>
#include "gamepad.h"
#include "gamepad_test.h"
#include "virtualpad.h"

struct TESTPAD {
    SDL_Joystick* joystick = nullptr;
};

void PrepareTestPads()
{
}

TESTPAD* PlugInTestPad(std::string* problem)
{
    TESTPAD* pad = new TESTPAD;
    AttachVirtualPad(&pad->joystick);
    if (pad->joystick)
        return pad;
    *problem = SDL_GetError();
    delete pad;
    return nullptr;
}

void MoveTestPad(TESTPAD* pad, int16_t stickX, int16_t stickY, const std::vector<int>& held)
{
    SDL_JoystickSetVirtualAxis(pad->joystick, SDL_CONTROLLER_AXIS_LEFTX, stickX);
    SDL_JoystickSetVirtualAxis(pad->joystick, SDL_CONTROLLER_AXIS_LEFTY, stickY);
    for (int button = 0; button < SDL_CONTROLLER_BUTTON_MAX; button++)
        SDL_JoystickSetVirtualButton(pad->joystick, button, 0);
    for (int button : held)
        SDL_JoystickSetVirtualButton(pad->joystick, button, 1);
}

void UnplugTestPad(TESTPAD* pad)
{
    // Its device index is the one it has now: those after a device
    // unplugged move down.
    SDL_JoystickID id = SDL_JoystickInstanceID(pad->joystick);
    for (int device = 0; device < SDL_NumJoysticks(); device++)
        if (SDL_JoystickGetDeviceInstanceID(device) == id)
            EXPECT_EQ(SDL_JoystickDetachVirtual(device), 0) << SDL_GetError();
    SDL_JoystickClose(pad->joystick);
    delete pad;
}

std::string TestPadName(int)
{
    return "virtual pad";
}

namespace {

TEST(ControllerButton, EveryNameAsSdlReadsIt)
{
    // In any case, every button SDL names, and nothing else.
    for (int button = 0; button < SDL_CONTROLLER_BUTTON_MAX; button++) {
        std::string name = SDL_GameControllerGetStringForButton((SDL_GameControllerButton)button);
        std::string upper = name;
        for (char& c : upper)
            c = (char)toupper((unsigned char)c);
        for (const std::string& spelling : {name, upper, upper.substr(0, 1) + name.substr(1)}) {
            EXPECT_EQ(SDL_GameControllerGetButtonFromString(spelling.c_str()), button) << spelling;
            EXPECT_EQ(ControllerButton(spelling), button) << spelling;
        }
    }
    for (const char* other : {"", "trigger", "lefttrigger", "a ", " a", "dpup2", "Ä"}) {
        EXPECT_EQ(SDL_GameControllerGetButtonFromString(other), SDL_CONTROLLER_BUTTON_INVALID) << other;
        EXPECT_EQ(ControllerButton(other), -1) << other;
    }
}

}  // namespace
