// Text-mode reading of a file: every carriage-return byte is dropped
// wherever it stands, and a Ctrl-Z byte (1Ah) ends the file.
#ifndef ZAVI_TEXTFILE_H
#define ZAVI_TEXTFILE_H

enum { TEXTFILE_BUFFER = 128 };

struct TEXTFILE {
    int handle;
    int fill, next;  // bytes in buffer, next byte to hand out
    int eof;         // end of file (or Ctrl-Z) seen
    int error;       // a read failed
    char buffer[TEXTFILE_BUFFER];
};

// Returns 0 and fills file, or -1 when the file cannot be opened.
int OpenText(TEXTFILE* file, const char* path);
// fgets: reads at most size-1 characters, stopping after a newline, and
// terminates them. Returns line, or null when nothing could be read
// (end of file or error); line is left untouched then.
char* ReadTextLine(char* line, int size, TEXTFILE* file);
int TextAtEnd(const TEXTFILE* file);
int TextFailed(const TEXTFILE* file);
void CloseText(TEXTFILE* file);

#endif
