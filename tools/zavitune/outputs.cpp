// zavitune's output files: see outputs.h.
//
// Only regular files are written. A device, FIFO or socket cannot be
// written under a temporary name and put in place at the end; written in
// place, a later failure could not take back what it had already been
// given, so such an output is refused.
#include "outputs.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Where an output goes and what identifies that file: the device and
// inode of an existing file, or of its directory and its name for a new
// one.
struct TARGET {
    std::string path;     // the file to replace (a link's end)
    bool exists = false;
    mode_t mode = 0;
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;     // new files only
};

std::string Directory(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool Failed(std::string& error, const std::string& text)
{
    error = text;
    return false;
}

bool FindTarget(const OUTPUT& output, TARGET& t, std::string& error)
{
    const std::string& path = output.path;
    std::string cannot = "cannot write " + output.option + " " + path + ": ";
    struct stat s;
    t.path = path;
    if (lstat(path.c_str(), &s) == 0 && S_ISLNK(s.st_mode)) {
        // Replace the file the link leads to, and keep the link.
        char resolved[PATH_MAX];
        if (!realpath(path.c_str(), resolved))
            return Failed(error, cannot + "a symbolic link that leads to no file (" +
                                 std::strerror(errno) + ")");
        t.path = resolved;
    }
    if (stat(t.path.c_str(), &s) == 0) {
        if (!S_ISREG(s.st_mode))
            return Failed(error, cannot + "not a regular file (outputs are written to regular "
                                          "files only)");
        t.exists = true;
        t.mode = s.st_mode & 07777;
        t.device = s.st_dev;
        t.inode = s.st_ino;
        return true;
    }
    if (errno != ENOENT)
        return Failed(error, cannot + std::strerror(errno));
    if (stat(Directory(t.path).c_str(), &s) != 0 || !S_ISDIR(s.st_mode))
        return Failed(error, cannot + "no such directory");
    t.device = s.st_dev;
    t.inode = s.st_ino;
    size_t slash = t.path.find_last_of('/');
    t.name = slash == std::string::npos ? t.path : t.path.substr(slash + 1);
    return true;
}

bool SameTarget(const TARGET& a, const TARGET& b)
{
    return a.exists == b.exists && a.device == b.device && a.inode == b.inode && a.name == b.name;
}

bool WriteAll(int fd, const std::string& data)
{
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        ssize_t done = write(fd, p, left);
        if (done < 0 && errno == EINTR)
            continue;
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

// Writes the data to a new file next to the target; its name goes into
// temp as soon as the file exists, so that it can be removed.
bool WriteTemporary(const OUTPUT& output, const TARGET& t, std::string& temp, std::string& error)
{
    std::string name = t.path + ".tmp.XXXXXX";
    int fd = mkstemp(&name[0]);
    if (fd < 0)
        return Failed(error, "cannot write " + output.option + " " + output.path + ": " +
                                 std::strerror(errno));
    temp = name;
    // mkstemp makes the file private: give it the mode of the file it
    // replaces, or the usual one for a new file.
    mode_t mode = t.mode;
    if (!t.exists) {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    bool ok = fchmod(fd, mode) == 0 && WriteAll(fd, output.data);
    int saved = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (!ok)
        return Failed(error, "cannot write " + output.option + " " + output.path + ": " +
                                 std::strerror(saved));
    return true;
}

// A second name (a hard link) for an existing file, next to it; empty
// when the file system allows none: that file then cannot be put back.
std::string KeepOld(const std::string& path)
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

} // namespace

bool WriteOutputs(const std::vector<OUTPUT>& outputs, const std::vector<INPUT>& inputs,
                  std::string& error, const std::function<bool(std::string&)>& beforeCommit)
{
    std::vector<TARGET> targets(outputs.size());
    for (size_t i = 0; i < outputs.size(); i++) {
        if (!FindTarget(outputs[i], targets[i], error))
            return false;
        for (const INPUT& input : inputs) {
            struct stat s;
            if (targets[i].exists && stat(input.path.c_str(), &s) == 0 &&
                s.st_dev == targets[i].device && s.st_ino == targets[i].inode)
                return Failed(error, "cannot write " + outputs[i].option + " " + outputs[i].path +
                                         ": it is " + input.what);
        }
        for (size_t k = 0; k < i; k++) {
            if (SameTarget(targets[k], targets[i]))
                return Failed(error, "cannot write " + outputs[i].option + " " + outputs[i].path +
                                         ": it is also the " + outputs[k].option + " file");
        }
    }

    std::vector<std::string> temps(outputs.size()), keeps(outputs.size());
    bool ok = true;
    for (size_t i = 0; i < outputs.size() && ok; i++)
        ok = WriteTemporary(outputs[i], targets[i], temps[i], error);
    if (ok && beforeCommit)
        ok = beforeCommit(error);
    // Each file to be replaced keeps a second name until all are in
    // place, so that a rename failing half-way can put back the ones
    // already replaced.
    for (size_t i = 0; i < outputs.size() && ok; i++)
        if (targets[i].exists)
            keeps[i] = KeepOld(targets[i].path);
    size_t done = 0;
    for (; done < outputs.size() && ok; done++) {
        if (std::rename(temps[done].c_str(), targets[done].path.c_str()) != 0) {
            error = "cannot write " + outputs[done].option + " " + outputs[done].path + ": " +
                    std::strerror(errno);
            ok = false;
            break;
        }
        temps[done].clear();
    }
    for (size_t i = 0; !ok && i < done; i++) {
        if (!keeps[i].empty() && std::rename(keeps[i].c_str(), targets[i].path.c_str()) == 0)
            keeps[i].clear();
        else if (!targets[i].exists)
            unlink(targets[i].path.c_str());
    }
    for (size_t i = 0; i < outputs.size(); i++) {
        if (!temps[i].empty())
            unlink(temps[i].c_str());
        if (!keeps[i].empty())
            unlink(keeps[i].c_str());
    }
    return ok;
}
