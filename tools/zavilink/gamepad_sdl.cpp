// zavilink --puck gamepad through SDL2's game controller API (no window
// needed); see gamepad.h and gamepad_pad.h.
#include <SDL.h>
#include "gamepad_pad.h"

// Reads one SDL game controller at a time, following SDL's event queue. Each ReadPads call first
// empties the queue, opening or closing controllers in PADS as it goes, then samples the stick and
// buttons of the open one. OpenPads must come first and ClosePads last, since they start and end
// SDL. Button numbers pass to SDL by plain cast, so the build stops here if a checked one differs.
static_assert((int)SDL_CONTROLLER_BUTTON_A == PAD_A && (int)SDL_CONTROLLER_BUTTON_X == PAD_X &&
                  (int)SDL_CONTROLLER_BUTTON_GUIDE == PAD_GUIDE &&
                  (int)SDL_CONTROLLER_BUTTON_DPAD_RIGHT == PAD_DPRIGHT &&
                  (int)SDL_CONTROLLER_BUTTON_TOUCHPAD == PAD_TOUCHPAD &&
                  (int)SDL_CONTROLLER_BUTTON_MAX == PAD_BUTTON_COUNT,
              "PADBUTTON numbers the buttons as SDL does");

struct PADS {
    SDL_GameController* controller = nullptr;
    // SDL's instance id, which stays with the controller while device indexes shift; -1 when none
    // is open.
    SDL_JoystickID id = -1;
    std::string name;
};

namespace {

void OpenController(PADS* pads, int index)
{
    // While one controller is open others are passed over; the scan after its removal picks them
    // up.
    if (pads->controller || !SDL_IsGameController(index))
        return;
    pads->controller = SDL_GameControllerOpen(index);
    if (!pads->controller)
        return;
    pads->id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pads->controller));
    const char* name = SDL_GameControllerName(pads->controller);
    pads->name = name ? name : "game controller";
}

}  // namespace

bool PadHasButton(int button)
{
    return button >= 0 && button < PAD_BUTTON_COUNT;
}

PADS* OpenPads(std::string* problem)
{
    // The controller is read while another window has the focus.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_Init(SDL_INIT_GAMECONTROLLER) != 0) {
        *problem = std::string("cannot start SDL's game controller support: ") + SDL_GetError();
        return nullptr;
    }
    // Controllers attached already arrive as plugged-in events.
    return new PADS;
}

PADSTATE ReadPads(PADS* pads)
{
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_CONTROLLERDEVICEADDED) {
            // Here which is a device index; in a removed event it is an instance id, hence the
            // comparison with pads->id.
            OpenController(pads, event.cdevice.which);
        } else if (event.type == SDL_CONTROLLERDEVICEREMOVED && pads->controller && event.cdevice.which == pads->id) {
            SDL_GameControllerClose(pads->controller);
            pads->controller = nullptr;
            pads->id = -1;
            // Another controller still attached takes over.
            for (int i = 0; i < SDL_NumJoysticks() && !pads->controller; i++)
                OpenController(pads, i);
        }
    }
    PADSTATE state;
    // The defaults go back: unattached, stick centred, nothing held, which PuckFromPad makes an
    // absent puck.
    if (!pads->controller)
        return state;
    state.attached = true;
    state.name = pads->name;
    state.stickX = SDL_GameControllerGetAxis(pads->controller, SDL_CONTROLLER_AXIS_LEFTX);
    state.stickY = SDL_GameControllerGetAxis(pads->controller, SDL_CONTROLLER_AXIS_LEFTY);
    // Start is number 6, so start held alone gives 0x40.
    for (int button = 0; button < PAD_BUTTON_COUNT; button++)
        if (SDL_GameControllerGetButton(pads->controller, (SDL_GameControllerButton)button))
            state.held |= 1u << button;
    return state;
}

void ClosePads(PADS* pads)
{
    // Closed before SDL shuts down, while its handle is still valid.
    if (pads->controller)
        SDL_GameControllerClose(pads->controller);
    delete pads;
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    SDL_Quit();
}
