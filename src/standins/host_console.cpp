// Console output on the host: real file descriptors, or captured.
#include "host.h"
#include <unistd.h>

// Sends text either to the captured strings or to a file descriptor, as hostCapture selects at
// each call.
int hostCapture;
std::string hostStdout, hostStderr;
int hostWriteFailed;

void WriteHandle(int handle, const char* text, unsigned n)
{
    if (hostCapture) {
        (handle == HANDLE_STDERR ? hostStderr : hostStdout).append(text, n);
        return;
    }
    while (n > 0) {
        // write may take only part of the text: if 4 of 10 bytes go out, the loop retries with 6.
        ssize_t done = write(handle, text, n);
        if (done <= 0) {
            hostWriteFailed = 1;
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
