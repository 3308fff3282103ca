// File reading on the host.
#include "standins.h"
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include "os.h"

// Reads files through descriptors and can make a read fail at a chosen byte count. OpenFile starts
// a count per descriptor, ReadFile checks and advances it, and CloseFile drops it.
long standinReadFailAt = -1;

namespace {
std::map<int, long> bytesRead;
}

int OpenFile(const char* path)
{
    int fd = OpenForReading(path);
    if (fd >= 0)
        bytesRead[fd] = 0;
    return fd;
}

int ReadFile(int handle, char* buffer, unsigned n)
{
    long& done = bytesRead[handle];
    if (standinReadFailAt >= 0) {
        if (done >= standinReadFailAt)
            return -1;
        // With a limit of 100 and 90 bytes done, a request for 20 is cut to 10; the read after
        // those 10 returns -1.
        if (done + (long)n > standinReadFailAt)
            n = (unsigned)(standinReadFailAt - done);
    }
    ssize_t got = read(handle, buffer, n);
    if (got < 0)
        return -1;
    done += got;
    return (int)got;
}

void CloseFile(int handle)
{
    bytesRead.erase(handle);
    close(handle);
}

int HandleIsDevice(int handle)
{
    struct stat status;
    return fstat(handle, &status) != 0 || !S_ISREG(status.st_mode);
}
