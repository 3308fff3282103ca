// Console output on the host: real file descriptors, or captured.
#include "standins.h"
#include <unistd.h>

// Routes text to a captured string or a real descriptor. With standinCapture set nothing reaches
// write, so standinWriteFailed can only change with capture off.
int standinCapture;
std::string standinStdout, standinStderr;
int standinWriteFailed;

void WriteHandle(int handle, const char* text, unsigned n)
{
    if (standinCapture) {
        (handle == HANDLE_STDERR ? standinStderr : standinStdout).append(text, n);
        return;
    }
    while (n > 0) {
        ssize_t done = write(handle, text, n);
        // A result of 0 also ends the loop, since n would not shrink and it could spin forever.
        if (done <= 0) {
            standinWriteFailed = 1;
            return;
        }
        text += done;
        n -= (unsigned)done;
    }
}

void WriteBytes(int handle, const char* text, unsigned n)
{
    WriteHandle(handle, text, n);
}
