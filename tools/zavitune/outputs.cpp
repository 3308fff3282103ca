// zavitune's output files: see outputs.h.
//
// Only regular files are written. A device, FIFO or socket cannot be
// written under a temporary name and put in place at the end; written in
// place, a later failure could not take back what it had already been
// given, so such an output is refused.
#include "outputs.h"

#include <string>

#include "hostos.h"

namespace {

// Where an output goes and what identifies that file: an existing file
// itself, or for a new one its folder and its name.
struct TARGET {
    std::string path;  // the file to replace (a link's end)
    bool exists = false;
    FILESTATUS status;  // of the file, or of its folder for a new one
    std::string name;   // new files only
};

bool Failed(std::string& error, const std::string& text)
{
    error = text;
    return false;
}

bool FindTarget(const OUTPUT& output, TARGET& t, std::string& error)
{
    const std::string& path = output.path;
    std::string cannot = "cannot write " + output.option + " " + path + ": ";
    std::string why;
    t.path = path;
    // A link: replace the file it leads to, and keep the link.
    if (FollowLink(path, t.path, why) == SYMLINK_BROKEN)
        return Failed(error, cannot + "a symbolic link that leads to no file (" + why + ")");
    if (!LookUpPath(t.path, t.status, why))
        return Failed(error, cannot + why);
    if (t.status.kind == FILE_REGULAR) {
        if (t.status.readOnly)
            return Failed(error, cannot + "it is read-only");
        t.exists = true;
        return true;
    }
    if (t.status.kind != FILE_NONE)
        return Failed(error, cannot + "not a regular file (outputs are written to regular "
                                      "files only)");
    if (!LookUpPath(PathFolder(t.path), t.status, why) || t.status.kind != FILE_FOLDER)
        return Failed(error, cannot + "no such directory");
    t.name = PathName(t.path);
    return true;
}

bool SameFile(const FILESTATUS& a, const FILESTATUS& b)
{
    return a.volume == b.volume && a.index == b.index;
}

bool SameTarget(const TARGET& a, const TARGET& b)
{
    return a.exists == b.exists && SameFile(a.status, b.status) && (a.exists || SameFileName(a.name, b.name));
}

// Writes the data to a new file next to the target; its name goes into
// temp as soon as the file exists, so that it can be removed.
bool WriteTemporary(const OUTPUT& output, const TARGET& t, std::string& temp, std::string& error)
{
    std::string why;
    if (!WriteNewFile(t.path, output.data, t.exists ? &t.status : nullptr, temp, why))
        return Failed(error, "cannot write " + output.option + " " + output.path + ": " + why);
    return true;
}

}  // namespace

bool WriteOutputs(const std::vector<OUTPUT>& outputs, const std::vector<INPUT>& inputs, std::string& error,
                  const std::function<bool(std::string&)>& beforeCommit)
{
    std::vector<TARGET> targets(outputs.size());
    for (size_t i = 0; i < outputs.size(); i++) {
        if (!FindTarget(outputs[i], targets[i], error))
            return false;
        for (const INPUT& input : inputs) {
            FILESTATUS s;
            std::string why;
            if (targets[i].exists && LookUpPath(input.path, s, why) && s.kind != FILE_NONE &&
                SameFile(s, targets[i].status))
                return Failed(error,
                              "cannot write " + outputs[i].option + " " + outputs[i].path + ": it is " + input.what);
        }
        for (size_t k = 0; k < i; k++) {
            if (SameTarget(targets[k], targets[i]))
                return Failed(error, "cannot write " + outputs[i].option + " " + outputs[i].path + ": it is also the " +
                                         outputs[k].option + " file");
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
            keeps[i] = AddSecondName(targets[i].path);
    size_t done = 0;
    for (; done < outputs.size() && ok; done++) {
        std::string why;
        if (!MoveIntoPlace(temps[done], targets[done].path, why)) {
            error = "cannot write " + outputs[done].option + " " + outputs[done].path + ": " + why;
            ok = false;
            break;
        }
        temps[done].clear();
    }
    for (size_t i = 0; !ok && i < done; i++) {
        std::string why;
        if (!keeps[i].empty() && MoveIntoPlace(keeps[i], targets[i].path, why))
            keeps[i].clear();
        else if (!targets[i].exists)
            RemoveFileName(targets[i].path);
    }
    for (size_t i = 0; i < outputs.size(); i++) {
        if (!temps[i].empty())
            RemoveFileName(temps[i]);
        if (!keeps[i].empty())
            RemoveFileName(keeps[i]);
    }
    return ok;
}
