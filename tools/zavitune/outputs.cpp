// zavitune's output files: see outputs.h.
//
// Only regular files are written. A device, FIFO or socket cannot be
// written under a temporary name and put in place at the end; written in
// place, a later failure could not take back what it had already been
// given, so such an output is refused.
#include "outputs.h"

#include <streambuf>
#include <string>

#include "os.h"

namespace {

// The buffer in front of a new file, for a WRITER's stream. The first
// failure to write ends it; the system's reason is kept.
class FILEBUFFER : public std::streambuf {
public:
    explicit FILEBUFFER(NEWFILE& file) : file(file)
    {
        setp(buffer, buffer + sizeof buffer);
    }
    std::string why;  // after a failure

protected:
    int overflow(int c) override
    {
        if (!Drain())
            return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override
    {
        return Drain() ? 0 : -1;
    }

private:
    bool Drain()
    {
        size_t size = (size_t)(pptr() - pbase());
        setp(buffer, buffer + sizeof buffer);
        return why.empty() && (size == 0 || AppendToFile(file, buffer, size, why));
    }
    NEWFILE& file;
    char buffer[65536];
};

// Writes a new file next to base through write (see WriteNewFile). On
// failure either message holds write's own message or why the system's
// reason.
bool WriteInParts(const std::string& base, const FILESTATUS* replaces, const WRITER& write, std::string& name,
                  std::string& message, std::string& why)
{
    NEWFILE file;
    bool ok = CreateNewFile(base, replaces, file, name, why);
    if (ok) {
        FILEBUFFER buffer(file);
        std::ostream to(&buffer);
        ok = write(to, message) && to.flush() && buffer.why.empty();
        if (message.empty())
            why = buffer.why;
    }
    std::string closing;
    if (!CloseNewFile(file, closing) && ok) {
        why = closing;
        ok = false;
    }
    return ok;
}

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
    WRITER data = [&](std::ostream& to, std::string&) { return bool(to << output.data); };
    std::string message, why;
    if (WriteInParts(t.path, t.exists ? &t.status : nullptr, output.write ? output.write : data, temp, message, why))
        return true;
    return Failed(error, message.empty() ? "cannot write " + output.option + " " + output.path + ": " + why : message);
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

bool WriteNewFile(const std::string& base, const std::string& what, const WRITER& write, std::string& name,
                  std::string& error)
{
    std::string message, why;
    if (WriteInParts(base, nullptr, write, name, message, why))
        return true;
    error = message.empty() ? "cannot write " + what + ": " + why : message;
    return false;
}
