// zavilink_padtest: zavilink with its gamepad puck, where the controller
// is SDL's virtual joystick driven by commands on standard input, for
// the emulator tests. One command a line:
//   attach                 plug a controller in
//   stick X Y              left stick at X, Y (-32768..32767)
//   press NAME...          hold these buttons (SDL's names: a, b, x, ...)
//   release                let go of every button
//   state X Y [NAME...]    stick at X, Y and exactly these buttons held, in
//                          one step: no reading sees one without the other
//   detach                 unplug it
// The end of standard input ends the link, as Ctrl-C ends zavilink.
// Each command is answered "ok" or "bad: ..." on standard output once it
// has been done on the link's thread.
#include <SDL.h>
#include <future>
#include <iostream>
#include <sstream>
#include <thread>
#include "cli.h"
#include "gamepad.h"
#include "link.h"
#include "virtualpad.h"

namespace {

struct PAD {
    int device = -1;
    SDL_Joystick* joystick = nullptr;
};

std::string Obey(PAD* pad, const std::string& line)
{
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "attach") {
        if (pad->joystick)
            return "bad: attached already";
        pad->device = AttachVirtualPad(&pad->joystick);
        return pad->joystick ? "ok" : std::string("bad: ") + SDL_GetError();
    }
    if (!pad->joystick)
        return "bad: no controller attached";
    bool setsStick = command == "stick" || command == "state";
    bool setsButtons = command == "press" || command == "release" || command == "state";
    if (setsStick || setsButtons) {
        // Everything is checked before anything is set, so a bad command
        // changes nothing; all of it is set within this one call on the
        // link's thread, so the link reads the old state or the new one.
        int x = 0, y = 0;
        if (setsStick && (!(words >> x >> y) || x < -32768 || x > 32767 || y < -32768 || y > 32767))
            return "bad: " + command + " X Y";
        bool held[SDL_CONTROLLER_BUTTON_MAX] = {};
        std::string name;
        while (setsButtons && words >> name) {
            SDL_GameControllerButton b = SDL_GameControllerGetButtonFromString(name.c_str());
            if (b == SDL_CONTROLLER_BUTTON_INVALID)
                return "bad: no button " + name;
            held[b] = true;
        }
        if (!setsButtons && words >> name)
            return "bad: stick X Y";
        if (setsStick) {
            SDL_JoystickSetVirtualAxis(pad->joystick, SDL_CONTROLLER_AXIS_LEFTX, (Sint16)x);
            SDL_JoystickSetVirtualAxis(pad->joystick, SDL_CONTROLLER_AXIS_LEFTY, (Sint16)y);
        }
        if (setsButtons)
            for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; b++)
                SDL_JoystickSetVirtualButton(pad->joystick, b, held[b]);
        return "ok";
    }
    if (command == "detach") {
        SDL_JoystickClose(pad->joystick);
        SDL_JoystickDetachVirtual(pad->device);
        pad->joystick = nullptr;
        return "ok";
    }
    return "bad: unknown command " + command;
}

}  // namespace

int main(int argc, char** argv)
{
    LINKOPTIONS options;
    std::string problem;
    if (ParseArguments(argc, argv, &options, &problem) != ARGS_RUN) {
        std::cerr << "zavilink_padtest: " << (problem.empty() ? "no --help here" : problem) << "\n";
        return 2;
    }
    options.puck.gamepad = true;
    LINK link;
    GAMEPAD* gamepad = nullptr;
    if (!OpenLink(&link, options, nullptr, &problem) || !(gamepad = OpenGamepad(&link, &problem))) {
        std::cerr << "zavilink_padtest: " << problem << "\n";
        return 2;
    }
    std::cout << "zavilink_padtest: frames to DOSBox at " << FormatHostPort(options.dosbox.host, options.dosbox.port)
              << std::endl;
    PAD pad;
    std::thread commands([&link, &pad] {
        std::string line;
        while (std::getline(std::cin, line)) {
            std::promise<std::string> answer;
            asio::post(link.io, [&] { answer.set_value(Obey(&pad, line)); });
            std::cout << answer.get_future().get() << std::endl;
        }
        asio::post(link.io, [&link] { StopLink(&link); });
    });
    RunLink(&link);
    commands.join();
    if (pad.joystick)
        SDL_JoystickClose(pad.joystick);
    CloseGamepad(gamepad);
    std::cout << FormatTotals(&link) << std::endl;
    return 0;
}
