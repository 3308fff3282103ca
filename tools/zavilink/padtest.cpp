// zavilink_padtest: zavilink with its gamepad puck, where the controller
// is SDL's virtual joystick driven by commands on standard input, for
// the emulator tests. One command a line:
//   attach                 plug a controller in
//   stick X Y              left stick at X, Y (-32768..32767)
//   press NAME...          hold these buttons (SDL's names: a, b, x, ...)
//   release                let go of every button
//   detach                 unplug it
// The end of standard input ends the link, as Ctrl-C ends zavilink.
// Each command is answered "ok" or "bad: ..." on standard output once it
// has been done on the link's thread.
#include <SDL.h>
#include <future>
#include <iostream>
#include <sstream>
#include <thread>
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
    if (command == "stick") {
        int x, y;
        if (!(words >> x >> y) || x < -32768 || x > 32767 || y < -32768 || y > 32767)
            return "bad: stick X Y";
        SDL_JoystickSetVirtualAxis(pad->joystick, SDL_CONTROLLER_AXIS_LEFTX, (Sint16)x);
        SDL_JoystickSetVirtualAxis(pad->joystick, SDL_CONTROLLER_AXIS_LEFTY, (Sint16)y);
        return "ok";
    }
    if (command == "press" || command == "release") {
        for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; b++)
            SDL_JoystickSetVirtualButton(pad->joystick, b, 0);
        std::string name;
        while (words >> name) {
            SDL_GameControllerButton b = SDL_GameControllerGetButtonFromString(name.c_str());
            if (b == SDL_CONTROLLER_BUTTON_INVALID)
                return "bad: no button " + name;
            SDL_JoystickSetVirtualButton(pad->joystick, b, 1);
        }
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

} // namespace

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
    if (!OpenLink(&link, options, nullptr, &problem) || !OpenGamepad(&link, &problem)) {
        std::cerr << "zavilink_padtest: " << problem << "\n";
        return 2;
    }
    std::cout << "zavilink_padtest: frames to DOSBox at "
              << FormatHostPort(options.dosbox.host, options.dosbox.port) << std::endl;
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
    CloseGamepad(&link);
    std::cout << FormatTotals(&link) << std::endl;
    return 0;
}
