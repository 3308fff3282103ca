// zavitune's output files: all of them written, or none.
#ifndef ZAVI_ZAVITUNE_OUTPUTS_H
#define ZAVI_ZAVITUNE_OUTPUTS_H

#include <functional>
#include <string>
#include <vector>

struct OUTPUT {
    std::string option;  // the option that named it, for messages
    std::string path;
    std::string data;
};

struct INPUT {
    std::string what;  // "the trace", "the INI file"
    std::string path;
};

// Checks every output first: it must be a regular file or a new one (a
// symbolic link counts as the file it leads to), not one of the inputs
// and not another output. Then writes each to a temporary file next to
// it and, once all are complete and beforeCommit (when given) has
// succeeded, renames them into place; should one of those renames fail,
// the files already replaced are put back. On any failure returns false
// with a message (beforeCommit sets its own); the temporaries are removed
// and no existing file has been changed.
bool WriteOutputs(const std::vector<OUTPUT>& outputs, const std::vector<INPUT>& inputs, std::string& error,
                  const std::function<bool(std::string&)>& beforeCommit = nullptr);

#endif
