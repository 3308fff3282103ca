// The OS layer on Linux and the other POSIX systems; see
// os.h.
#include "os.h"
#include "os_system.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/time.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#ifdef __linux__
#include <linux/sockios.h>
#endif

namespace {

bool Failed(std::string& error)
{
    error = std::strerror(errno);
    return false;
}

bool WriteAll(int fd, const char* p, size_t left)
{
    while (left > 0) {
        ssize_t done = write(fd, p, left);
        if (done < 0 && errno == EINTR)
            continue;
        // Non-blocking and full: wait until it takes bytes again.
        if (done < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd ready = {fd, POLLOUT, 0};
            poll(&ready, 1, -1);
            continue;
        }
        if (done <= 0) {
            if (done == 0)
                errno = ENOSPC;
            return false;
        }
        p += done;
        left -= (size_t)done;
    }
    return true;
}

}  // namespace

// ---- standard streams ------------------------------------------------------

void PrepareStandardStreams()
{
    // No text mode here: the bytes go as they are.
}

int WaitForStandardInput(int waitMs)
{
    pollfd p = {0, POLLIN, 0};
    return poll(&p, 1, waitMs) > 0 ? 1 : 0;
}

bool WriteStandardStream(int fd, const char* data, size_t size)
{
    return WriteAll(fd, data, size);
}

bool OpenMissingStandardStreams()
{
    for (int fd = 0; fd <= 2; fd++)
        // The lowest free number is fd, the ones below being open.
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF && open("/dev/null", fd ? O_WRONLY : O_RDONLY) != fd)
            return false;
    return true;
}

void IgnoreClosedPipes()
{
    std::signal(SIGPIPE, SIG_IGN);
}

// ---- the console -------------------------------------------------------------

bool EnableEscapeSequences(CONSOLEMODE* before)
{
    *before = CONSOLEMODE();  // a terminal takes them as it is
    return true;
}

void KeepConsoleFromFreezing(CONSOLEMODE*)
{
}

void RestoreConsole(const CONSOLEMODE&)
{
}

bool ConsoleWindowIsOwn()
{
    return false;  // a terminal outlives the program
}

void WaitForKey()
{
    char key;
    while (read(0, &key, 1) < 0 && errno == EINTR) {
    }
}

int TerminalColumns()
{
    winsize size;
    return ioctl(1, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

const char* SerialPortExample()
{
    return "/dev/ttyUSB0";
}

const char* DosFolderExample()
{
    return "~/dosbox/";
}

// ---- timers ------------------------------------------------------------------

bool BeginFineTimer()
{
    return false;  // nothing to ask for, nothing to give back
}

void EndFineTimer()
{
}

// ---- being asked to stop -----------------------------------------------------

void CatchStopRequests(void (*stop)())
{
    // Held back in this thread and every thread it starts from now on, the
    // signals wait for sigwait in the thread below, which nothing else
    // delays or interrupts.
    sigset_t requests;
    sigemptyset(&requests);
    sigaddset(&requests, SIGINT);
    sigaddset(&requests, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &requests, nullptr);
    std::thread([requests, stop] {
        for (;;) {
            int signal;
            if (sigwait(&requests, &signal) == 0)
                stop();
        }
    }).detach();
}

// ---- datagrams ---------------------------------------------------------------

#ifdef SIOCGSTAMP
bool NoteDatagramArrivals(intptr_t socket)
{
    // Linux notes arrivals from the first time it is asked on: there is
    // nothing to tell yet (ENOENT), and each datagram from now on is
    // noted.
    timeval stamp;
    return ioctl((int)socket, SIOCGSTAMP, &stamp) == 0 || errno == ENOENT;
}

double DatagramAge(intptr_t socket)
{
    timeval stamp, now;
    if (ioctl((int)socket, SIOCGSTAMP, &stamp) != 0 || gettimeofday(&now, nullptr) != 0)
        return -1;
    double age = (double)(now.tv_sec - stamp.tv_sec) + (now.tv_usec - stamp.tv_usec) / 1e6;
    return age < 0 ? 0 : age;
}
#else
bool NoteDatagramArrivals(intptr_t)
{
    return false;
}

double DatagramAge(intptr_t)
{
    return -1;
}
#endif

// ---- reading files ---------------------------------------------------------

int OpenForReading(const char* path)
{
    // Without O_NONBLOCK a FIFO would hold the open until a writer came;
    // for a regular file the flag changes nothing.
    return open(path, O_RDONLY | O_NONBLOCK);
}

// ---- paths -----------------------------------------------------------------

std::string PathFolder(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string PathName(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool SameFileName(const std::string& a, const std::string& b)
{
    return a == b;
}

// ---- what a path leads to ----------------------------------------------------

bool LookUpPath(const std::string& path, FILESTATUS& status, std::string& error)
{
    status = FILESTATUS();
    struct stat s;
    if (stat(path.c_str(), &s) != 0)
        return errno == ENOENT || Failed(error);
    status.kind = S_ISREG(s.st_mode) ? FILE_REGULAR : S_ISDIR(s.st_mode) ? FILE_FOLDER : FILE_OTHER;
    status.volume = (uint64_t)s.st_dev;
    status.index = (uint64_t)s.st_ino;
    status.keep = (uint32_t)(s.st_mode & 07777);
    return true;
}

SYMLINKSTATE FollowLink(const std::string& path, std::string& target, std::string& error)
{
    struct stat s;
    if (lstat(path.c_str(), &s) != 0 || !S_ISLNK(s.st_mode))
        return SYMLINK_NONE;
    char resolved[PATH_MAX];
    if (!realpath(path.c_str(), resolved)) {
        error = std::strerror(errno);
        return SYMLINK_BROKEN;
    }
    target = resolved;
    return SYMLINK_FOLLOWED;
}

// ---- replacing files -------------------------------------------------------

bool CreateNewFile(const std::string& base, const FILESTATUS* replaces, NEWFILE& file, std::string& name,
                   std::string& error)
{
    std::string pattern = base + ".tmp.XXXXXX";
    int fd = mkstemp(&pattern[0]);
    if (fd < 0)
        return Failed(error);
    name = pattern;
    file.handle = fd;
    // mkstemp makes the file private: give it the mode of the file it
    // replaces, or the usual one for a new file.
    mode_t mode;
    if (replaces) {
        mode = (mode_t)replaces->keep;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    return fchmod(fd, mode) == 0 || Failed(error);
}

bool AppendToFile(NEWFILE& file, const char* data, size_t size, std::string& error)
{
    return WriteAll((int)file.handle, data, size) || Failed(error);
}

bool CloseNewFile(NEWFILE& file, std::string& error)
{
    if (file.handle < 0)
        return true;
    int fd = (int)file.handle;
    file.handle = -1;
    return close(fd) == 0 || Failed(error);
}

std::string AddSecondName(const std::string& path)
{
    for (int attempt = 0; attempt < 100; attempt++) {
        std::string name = path + ".old." + std::to_string(getpid()) + "." + std::to_string(attempt);
        if (link(path.c_str(), name.c_str()) == 0)
            return name;
        if (errno != EEXIST)
            break;
    }
    return "";
}

bool MoveIntoPlace(const std::string& from, const std::string& to, std::string& error)
{
    return std::rename(from.c_str(), to.c_str()) == 0 || Failed(error);
}

void RemoveFileName(const std::string& path)
{
    unlink(path.c_str());
}
