// Text-mode file reading over the platform's raw reads.
#include "textfile.h"
#include "platform.h"

namespace {

enum { CTRL_Z = 0x1A };

// Next byte of the file after the text-mode filter, or -1 at the end.
int NextChar(TEXTFILE* file)
{
    for (;;) {
        if (file->eof)
            return -1;
        if (file->next >= file->fill) {
            int n = ReadFile(file->handle, file->buffer, TEXTFILE_BUFFER);
            if (n <= 0) {
                // A failed read ends the file too: nothing is retried.
                if (n < 0)
                    file->error = 1;
                file->eof = 1;
                return -1;
            }
            file->fill = n;
            file->next = 0;
        }
        char c = file->buffer[file->next++];
        if (c == '\r')
            continue;
        if (c == CTRL_Z) {
            file->eof = 1;
            return -1;
        }
        return (unsigned char)c;
    }
}

}  // namespace

int OpenText(TEXTFILE* file, const char* path)
{
    file->handle = OpenFile(path);
    file->fill = file->next = 0;
    file->eof = file->error = 0;
    return file->handle < 0 ? -1 : 0;
}

char* ReadTextLine(char* line, int size, TEXTFILE* file)
{
    int n = 0;
    while (n < size - 1) {
        int c = NextChar(file);
        if (c < 0)
            break;
        line[n++] = (char)c;
        if (c == '\n')
            break;
    }
    if (n == 0)
        return nullptr;
    line[n] = '\0';
    return line;
}

int TextAtEnd(const TEXTFILE* file)
{
    return file->eof;
}

int TextFailed(const TEXTFILE* file)
{
    return file->error;
}

void CloseText(TEXTFILE* file)
{
    if (file->handle >= 0)
        CloseFile(file->handle);
    file->handle = -1;
}
