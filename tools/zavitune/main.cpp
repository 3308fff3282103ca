// zavitune: see zavitune.h.
#include <iostream>
#include "host.h"
#include "zavitune.h"

int main(int argc, char** argv)
{
    // The INI parser writes to the real standard output and error, as the
    // bridge does.
    hostCapture = 0;
    int status = ZaviTune(argc, argv, std::cout, std::cerr);
    std::cout.flush();
    return status;
}
