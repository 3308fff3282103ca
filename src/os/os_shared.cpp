// The part of the OS layer every system shares, on each system's own
// parts (os_system.h); see os.h.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "os.h"
#include "os_system.h"

void WaitForKeyIfWindowIsOwn()
{
    const char* own = getenv("ZAVI_OWN_CONSOLE");
    if (!(own && !strcmp(own, "1")) && !ConsoleWindowIsOwn())
        return;
    fputs("Press a key to close this window.\n", stdout);
    fflush(stdout);
    WaitForKey();
}
