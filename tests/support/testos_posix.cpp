// The tests' system layer on Linux and the other POSIX systems; see
// testos.h.
#include "testos.h"

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An empty TMPDIR counts as unset; otherwise the paths built from it would begin at the root
// folder.
std::string TemporaryFolder()
{
    const char* dir = getenv("TMPDIR");
    return dir && *dir ? dir : "/tmp";
}

}  // namespace

const bool EMPTY_VARIABLES = true;
const char ENDLESS_DEVICE[] = "/dev/zero";
const char NULL_DEVICE[] = "/dev/null";
const char SYSTEM_FOLDER[] = "/tmp";
const char DOS_DRIVE[] = "C:\\";

std::string MakeScratchFolder(const char* prefix)
{
    std::string pattern = TemporaryFolder() + "/" + prefix + "XXXXXX";
    // mkdtemp writes the chosen name over the six X's in place, so pattern holds the real path by
    // the time it is returned.
    return mkdtemp(&pattern[0]) ? pattern : "";
}

std::string MakeScratchFile(const char* prefix)
{
    std::string pattern = TemporaryFolder() + "/" + prefix + "XXXXXX";
    int fd = mkstemp(&pattern[0]);
    if (fd < 0)
        return "";
    close(fd);
    return pattern;
}

void SetVariable(const char* name, const char* value)
{
    setenv(name, value, 1);
}

void UnsetVariable(const char* name)
{
    unsetenv(name);
}

std::string MakePipe(const std::string& folder)
{
    std::string path = folder + "/fifo";
    // The name is fixed, so a second pipe in the same folder fails and gives an empty path.
    return mkfifo(path.c_str(), 0600) == 0 ? path : "";
}
