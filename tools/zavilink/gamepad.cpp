// zavilink --puck gamepad; see gamepad.h.
#include "gamepad.h"
#include <SDL.h>
#include <cmath>
#include "link.h"

static_assert(SDL_CONTROLLER_BUTTON_A == 0 && SDL_CONTROLLER_BUTTON_B == 1 && SDL_CONTROLLER_BUTTON_X == 2,
              "the default puck buttons are A, B and X");

struct GAMEPAD {
    SDL_GameController* controller = nullptr;
    SDL_JoystickID id = -1;
    std::string name;
    bool unplugged = false;  // the last one went away and none came since
};

namespace {

// Often enough that a button press reaches the game within a tick of
// the DOS timer, as opentrack's 250 poses a second do.
const std::chrono::milliseconds pollInterval(4);

PUCKSTATE ReadController(SDL_GameController* controller, const PUCKOPTIONS& options)
{
    PUCKSTATE puck;
    puck.present = true;
    puck.pitch = StickToUnits(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTY), options.scale);
    puck.roll = StickToUnits(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTX), options.scale);
    for (int i = 0; i < PUCK_BUTTONS; i++)
        if (SDL_GameControllerGetButton(controller, (SDL_GameControllerButton)options.buttons[i]))
            puck.buttons |= (uint8_t)(1 << i);
    return puck;
}

void OpenController(GAMEPAD* pad, int index)
{
    if (pad->controller || !SDL_IsGameController(index))
        return;
    pad->controller = SDL_GameControllerOpen(index);
    if (!pad->controller)
        return;
    pad->id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad->controller));
    const char* name = SDL_GameControllerName(pad->controller);
    pad->name = name ? name : "game controller";
    if (pad->name.size() > 24)  // the status line stays short
        pad->name.resize(24);
    pad->unplugged = false;
}

// The puck's part of the status line.
std::string PuckStatus(const LINK* link)
{
    const GAMEPAD* pad = link->gamepad;
    if (!pad)
        return "";
    if (pad->controller) {
        char buttons[8];
        snprintf(buttons, sizeof buttons, "%c%c%c", link->puck.buttons & 1 ? '1' : '-',
                 link->puck.buttons & 2 ? '2' : '-', link->puck.buttons & 4 ? '3' : '-');
        return "puck " + pad->name + " " + std::to_string(link->puck.pitch) + "," +
               std::to_string(link->puck.roll) + " " + buttons;
    }
    return pad->unplugged ? "puck unplugged, sent released and centred" : "no gamepad";
}

// Handles plugging and unplugging, reads the controller, and queues a
// frame when the puck changed; the puck's part of the status line is
// kept in the link for the status line to show.
void Poll(LINK* link)
{
    GAMEPAD* pad = link->gamepad;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_CONTROLLERDEVICEADDED) {
            OpenController(pad, event.cdevice.which);
        } else if (event.type == SDL_CONTROLLERDEVICEREMOVED && pad->controller && event.cdevice.which == pad->id) {
            SDL_GameControllerClose(pad->controller);
            pad->controller = nullptr;
            pad->id = -1;
            pad->unplugged = true;
            // Another controller still attached takes over.
            for (int i = 0; i < SDL_NumJoysticks() && !pad->controller; i++)
                OpenController(pad, i);
        }
    }
    PUCKSTATE puck;  // absent: released and centred
    if (pad->controller)
        puck = ReadController(pad->controller, link->options.puck);
    if (puck.present != link->puck.present || puck.pitch != link->puck.pitch || puck.roll != link->puck.roll ||
        puck.buttons != link->puck.buttons) {
        link->puck = puck;
        link->puckPending = true;
        QueueFrame(link);
    }
    link->puckStatus = PuckStatus(link);
}

} // namespace

int ControllerButton(const std::string& name)
{
    SDL_GameControllerButton button = SDL_GameControllerGetButtonFromString(name.c_str());
    return button == SDL_CONTROLLER_BUTTON_INVALID ? -1 : (int)button;
}

bool OpenGamepad(LINK* link, std::string* problem)
{
    // The controller is read while another window has the focus.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_Init(SDL_INIT_GAMECONTROLLER) != 0) {
        *problem = std::string("cannot start SDL's game controller support: ") + SDL_GetError();
        return false;
    }
    link->gamepad = new GAMEPAD;
    link->puckStatus = PuckStatus(link);
    // Controllers attached already arrive as plugged-in events.
    RunEvery(link, &link->puckTimer, pollInterval, Poll);
    return true;
}

void CloseGamepad(LINK* link)
{
    if (!link->gamepad)
        return;
    if (link->gamepad->controller)
        SDL_GameControllerClose(link->gamepad->controller);
    delete link->gamepad;
    link->gamepad = nullptr;
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    SDL_Quit();
}
