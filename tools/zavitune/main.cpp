// zavitune: see zavitune.h.
#include <cstdio>
#include <iostream>
#include "standins.h"
#include "os.h"
#include "zavitune.h"

int main(int argc, char** argv)
{
    PrepareStandardStreams();
    // The INI parser writes to the real standard output and error, as the
    // bridge does.
    standinCapture = 0;
    int status = ZaviTune(argc, argv, std::cout, std::cerr);
    // Output lost on its way (a full disk, a closed pipe) is a failure,
    // whichever part wrote it.
    std::cout.flush();
    if (status == 0 && (!std::cout || std::fflush(stdout) != 0 || std::ferror(stdout) || standinWriteFailed)) {
        std::cerr << "zavitune: cannot write standard output\n";
        status = 2;
    }
    // Started by a double-click, its window would close at once with
    // whatever it said last: it stays until a key is pressed.
    WaitForKeyIfWindowIsOwn();
    return status;
}
