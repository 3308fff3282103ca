// SDL's virtual joystick as a game controller, for the tests: all of
// SDL's controller axes and buttons, named "virtual pad".
#ifndef ZAVI_VIRTUALPAD_H
#define ZAVI_VIRTUALPAD_H

#include <SDL.h>

// Plugs one in and opens it; returns its device index and sets *joystick
// (null when it failed: SDL_GetError says why).
inline int AttachVirtualPad(SDL_Joystick** joystick)
{
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "virtual pad";
    int device = SDL_JoystickAttachVirtualEx(&desc);
    *joystick = device >= 0 ? SDL_JoystickOpen(device) : nullptr;
    return device;
}

#endif
