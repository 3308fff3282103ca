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

// Handles plugging and unplugging, reads the controller, and queues a
// frame when the puck changed.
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
}

} // namespace

int ParsePuckOption(const std::string& name, const std::string& value, PUCKOPTIONS* options,
                    std::string* problem)
{
    if (name == "--puck") {
        if (value != "gamepad")
            return *problem = "--puck takes gamepad: " + value, -1;
        options->gamepad = true;
        return 1;
    }
    if (name == "--puck-scale") {
        long units = 0;
        bool good = !value.empty() && value.size() <= 5;
        for (char c : value)
            good = good && c >= '0' && c <= '9';
        if (good)
            units = std::stol(value);
        if (!good || units < 1 || units > 32767)
            return *problem = "--puck-scale must be a whole number from 1 to 32767: " + value, -1;
        options->scale = (int)units;
        options->haveScale = true;
        return 1;
    }
    if (name == "--puck-buttons") {
        std::vector<std::string> parts = Split(value, ',');
        bool good = parts.size() == PUCK_BUTTONS;
        for (int i = 0; good && i < PUCK_BUTTONS; i++) {
            SDL_GameControllerButton button = SDL_GameControllerGetButtonFromString(parts[i].c_str());
            good = button != SDL_CONTROLLER_BUTTON_INVALID;
            for (int j = 0; good && j < i; j++)
                good = options->buttons[j] != button;
            options->buttons[i] = button;
        }
        if (!good)
            return *problem = "--puck-buttons must be three different controller buttons (a, b, x, y, back, start, "
                              "leftshoulder, ...): " + value, -1;
        options->haveButtons = true;
        return 1;
    }
    return 0;
}

bool CheckPuckOptions(const PUCKOPTIONS& options, std::string* problem)
{
    if (!options.gamepad && (options.haveScale || options.haveButtons))
        return *problem = std::string(options.haveScale ? "--puck-scale" : "--puck-buttons") +
                          " goes with --puck gamepad", false;
    return true;
}

int16_t StickToUnits(int16_t axis, int scale)
{
    double units = std::round(axis * (double)scale / 32767.0);
    if (units > scale)
        units = scale;
    if (units < -scale)
        units = -scale;
    return (int16_t)units;
}

void PutPuck(LINKFRAME* frame, const PUCKSTATE& puck)
{
    frame->flags = (uint8_t)(frame->flags & ~FRAME_PUCK_PRESENT);
    frame->puckPitch = frame->puckRoll = 0;
    frame->buttons = 0;
    if (!puck.present)
        return;
    frame->flags |= FRAME_PUCK_PRESENT;
    frame->puckPitch = puck.pitch;
    frame->puckRoll = puck.roll;
    frame->buttons = puck.buttons;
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

std::string GamepadStatus(const LINK* link)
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
