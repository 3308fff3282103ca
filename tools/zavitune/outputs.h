// zavitune's output files: all of them written, or none.
#ifndef ZAVI_ZAVITUNE_OUTPUTS_H
#define ZAVI_ZAVITUNE_OUTPUTS_H

#include <functional>
#include <ostream>
#include <string>
#include <vector>

// Writes an output's content to the stream given, as it is made, so that
// a long one never needs to be held whole. Returns false with a message
// to stop (a failure of the stream itself is found afterwards).
typedef std::function<bool(std::ostream& to, std::string& error)> WRITER;

struct OUTPUT {
    std::string option;  // the option that named it, for messages
    std::string path;
    std::string data;
    WRITER write;  // when set, the content, in data's place
};

struct INPUT {
    std::string what;  // "the trace", "the INI file"
    std::string path;
};

// Checks every output first: it must be a regular file or a new one (a
// symbolic link counts as the file it leads to), not one of the inputs
// and not another output. Then writes each, in their order, to a
// temporary file next to it and, once all are complete and beforeCommit (when given) has
// succeeded, renames them into place; should one of those renames fail,
// the files already replaced are put back. On any failure returns false
// with a message (beforeCommit sets its own); the temporaries are removed
// and no existing file has been changed.
bool WriteOutputs(const std::vector<OUTPUT>& outputs, const std::vector<INPUT>& inputs, std::string& error,
                  const std::function<bool(std::string&)>& beforeCommit = nullptr);

// Writes a new file named base plus a tail that makes the name unique,
// with the usual settings of a new file, through write. name is set as
// soon as the file exists, so that it can be removed after a failure. On
// failure returns false with write's message, or "cannot write " what
// and the system's reason.
bool WriteNewFile(const std::string& base, const std::string& what, const WRITER& write, std::string& name,
                  std::string& error);

#endif
