// The INI command language and the button function names.
#include "parseini.h"
#include "console.h"
#include "platform.h"
#include "text.h"
#include "textfile.h"

namespace {

// ---- text helpers ----------------------------------------------------------
int IsOneOf(char c, const char* set)
{
    for (; *set; set++)
        if (c == *set)
            return 1;
    return 0;
}

// strtok-style cutting: skips leading delimiters from *cursor, terminates
// the token at the next delimiter and leaves *cursor just after it (or at
// the end of the text). Returns the token, or null when none is left.
char* CutToken(char** cursor, const char* delimiters)
{
    char* p = *cursor;
    while (*p && IsOneOf(*p, delimiters))
        p++;
    if (*p == '\0') {
        *cursor = p;
        return nullptr;
    }
    char* token = p;
    while (*p && !IsOneOf(*p, delimiters))
        p++;
    if (*p) {
        *p = '\0';
        p++;
    }
    *cursor = p;
    return token;
}

// A word from the file as an error line shows it: each control character
// (00h..1Fh, 7Fh) in caret notation, ^A for 01h, ^[ for Escape, ^? for
// 7Fh, so that no byte of the file reaches the terminal as a command; a
// word wider than WORD_COLUMNS is cut and ends in "...".
enum { WORD_COLUMNS = 40, CUT_COLUMNS = WORD_COLUMNS - 3 };
char shownWord[WORD_COLUMNS + 1];

int IsControl(unsigned char c)
{
    return c < 0x20 || c == 0x7F;
}

const char* MakeVisible(const char* word)
{
    unsigned columns = 0;
    for (const char* p = word; *p; p++)
        columns += IsControl((unsigned char)*p) ? 2 : 1;
    int cut = columns > WORD_COLUMNS;
    unsigned room = cut ? CUT_COLUMNS : WORD_COLUMNS;
    unsigned n = 0;
    for (const char* p = word; *p; p++) {
        unsigned char c = (unsigned char)*p;
        int control = IsControl(c);
        if (n + (control ? 2 : 1) > room)
            break;
        if (control) {
            shownWord[n++] = '^';
            c = c == 0x7F ? '?' : (unsigned char)(c + '@');
        }
        shownWord[n++] = (char)c;
    }
    if (cut)
        for (int i = 0; i < 3; i++)
            shownWord[n++] = '.';
    shownWord[n] = '\0';
    return shownWord;
}

// ---- keywords --------------------------------------------------------------
enum ACTION {
    ACT_COMMENT,
    ACT_ECHO,
    ACT_PAUSE,
    ACT_ONOFF,  // field = 1 / 0
    ACT_DEBUG,
    ACT_APPLICATION,
    ACT_ARGS,
    ACT_VECTOR,  // number without a range check
    ACT_RANGE,   // number in low..high
    ACT_BUTTON,  // function code from ButtonFunction
};

// Kept small: on DOS the table is a good part of the program.
// The confirmations with debug on are made from the name and the action.
#pragma pack(push, 1)
struct KEYWORD {
    const char* name;
    uint8_t action;
    uint8_t field;  // offset of the int16 field in config
    uint8_t range;  // ACT_RANGE: which of the ranges below
};
#pragma pack(pop)

enum { RANGE_SHIFT, RANGE_THRESHOLD, RANGE_ZERO };
const int16_t rangeHigh[] = {7, 32000, 0};

#define FIELD(name) (uint8_t) offsetof(DRVCONFIG, name)

const KEYWORD keywords[] = {
    {"rem", ACT_COMMENT, 0, 0},
    {"#", ACT_COMMENT, 0, 0},
    {"echo", ACT_ECHO, 0, 0},
    {"pause", ACT_PAUSE, 0, 0},
    {"puck", ACT_ONOFF, FIELD(puck), 0},
    {"debug", ACT_DEBUG, FIELD(debug), 0},
    {"application", ACT_APPLICATION, 0, 0},
    {"args", ACT_ARGS, 0, 0},
    {"int", ACT_VECTOR, FIELD(vector), 0},
    // The no-free-vector warning tells the user to write "vector = ??".
    {"vector", ACT_VECTOR, FIELD(vector), 0},
    {"headset", ACT_ONOFF, FIELD(headset), 0},
    {"headmoveslegs", ACT_ONOFF, FIELD(headmoves), 0},
    {"puckmoveslegs", ACT_ONOFF, FIELD(puckmoves), 0},
    {"headpitchsense", ACT_RANGE, FIELD(headpitchdiv), RANGE_SHIFT},
    {"headrollsense", ACT_RANGE, FIELD(headrolldiv), RANGE_SHIFT},
    {"headyawsense", ACT_RANGE, FIELD(headyawdiv), RANGE_SHIFT},
    {"headpitchthresh", ACT_RANGE, FIELD(headpitchthresh), RANGE_THRESHOLD},
    {"headrollthresh", ACT_RANGE, FIELD(headrollthresh), RANGE_THRESHOLD},
    {"headyawthresh", ACT_RANGE, FIELD(headyawthresh), RANGE_THRESHOLD},
    {"puckpitchsense", ACT_RANGE, FIELD(puckpitchdiv), RANGE_ZERO},
    {"puckrollsense", ACT_RANGE, FIELD(puckrolldiv), RANGE_SHIFT},
    {"puckpitchthresh", ACT_RANGE, FIELD(puckpitchthresh), RANGE_THRESHOLD},
    {"puckrollthresh", ACT_RANGE, FIELD(puckrollthresh), RANGE_THRESHOLD},
    {"button123", ACT_BUTTON, FIELD(buttons[7]), 0},
    {"button12", ACT_BUTTON, FIELD(buttons[3]), 0},
    {"button13", ACT_BUTTON, FIELD(buttons[5]), 0},
    {"button23", ACT_BUTTON, FIELD(buttons[6]), 0},
    {"button1", ACT_BUTTON, FIELD(buttons[1]), 0},
    {"button2", ACT_BUTTON, FIELD(buttons[2]), 0},
    {"button3", ACT_BUTTON, FIELD(buttons[4]), 0},
    {"doublebutton123", ACT_BUTTON, FIELD(doublebuttons[7]), 0},
    {"doublebutton12", ACT_BUTTON, FIELD(doublebuttons[3]), 0},
    {"doublebutton13", ACT_BUTTON, FIELD(doublebuttons[5]), 0},
    {"doublebutton23", ACT_BUTTON, FIELD(doublebuttons[6]), 0},
    {"doublebutton1", ACT_BUTTON, FIELD(doublebuttons[1]), 0},
    {"doublebutton2", ACT_BUTTON, FIELD(doublebuttons[2]), 0},
    {"doublebutton3", ACT_BUTTON, FIELD(doublebuttons[4]), 0},
};
#undef FIELD
const unsigned keywordCount = sizeof keywords / sizeof keywords[0];

// ---- per-line state ----------------------------------------------------------
enum { LINE_SIZE = 80, COOKER_SIZE = 70 };

char buffer[LINE_SIZE];    // the line being parsed, cut into its parts
char cooker[COOKER_SIZE];  // the argument text, from which its first word is cut
const char emptyText[] = "";

int IsNumberSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// 1 for "on", 0 for "off", -1 for anything else.
int OnOffWord(const char* word)
{
    if (SameWord(word, "on"))
        return 1;
    if (SameWord(word, "off"))
        return 0;
    return -1;
}

void Confirm(const char* format, const char* text)
{
    if (config.debug == 1)
        PrintOut(format, text);
}

// A range setting confirmed in words: "headpitchsense" as "Headset pitch
// sensitivity has been set to ...", "puckrollthresh" as "Puck roll
// threshold ...". Every such name is head or puck, the axis, then sense
// or thresh.
void ConfirmRange(const char* name, const char* text)
{
    if (config.debug != 1)
        return;
    unsigned length = TextLength(name);
    int sense = name[length - 1] == 'e';
    char axis[8];
    CopyBounded(axis, name + 4, length - 4 - (sense ? 5 : 6) + 1);
    PrintOut("%s %s %s has been set to %s\n", name[0] == 'h' ? "Headset" : "Puck", axis,
             sense ? "sensitivity" : "threshold", text);
}

// A button setting confirmed as its name with capitals: "button12" as
// "Button12=...", "doublebutton3" as "DoubleButton3=...".
void ConfirmButton(const char* name, const char* text)
{
    if (config.debug != 1)
        return;
    char shown[16];
    CopyBounded(shown, name, sizeof shown);
    shown[0] = (char)(shown[0] - 'a' + 'A');
    if (shown[0] == 'D')
        shown[6] = (char)(shown[6] - 'a' + 'A');
    PrintOut("%s=%s\n", shown, text);
}

int16_t* Field(const KEYWORD* k)
{
    return (int16_t*)((char*)&config + k->field);
}

void RunKeyword(const KEYWORD* k, const char* rawArg, const char* theArg)
{
    switch (k->action) {
    case ACT_COMMENT:
        break;
    case ACT_ECHO:
        WriteText(HANDLE_STDOUT, rawArg);
        WriteText(HANDLE_STDOUT, "\n");
        break;
    case ACT_PAUSE:
        WriteText(HANDLE_STDOUT, rawArg);
        ReadKey();
        WriteText(HANDLE_STDOUT, "\n");
        break;
    case ACT_ONOFF:
    case ACT_DEBUG: {
        int on = OnOffWord(theArg);
        if (on < 0) {
            PrintErr("%s expected ON or OFF\n", k->name);
            break;
        }
        int wasDebug = config.debug == 1;
        *Field(k) = (int16_t)on;
        // Debug on is always confirmed, debug off only when it was on.
        if (k->action == ACT_DEBUG) {
            if (on || wasDebug)
                PrintOut("Debugging lines %s\n", on ? "are ON." : "turned OFF.");
        } else if (config.debug == 1) {
            PrintOut(SameText(k->name, "puck") ? "The %s has been turned %s.\n" : "The %s is %s.\n", k->name,
                     on ? "ON" : "OFF");
        }
        break;
    }
    case ACT_APPLICATION: {
        int whole = CopyBounded(config.application, theArg, sizeof config.application);
        configCut.application = !whole;
        Confirm("Application has been set to %s\n", theArg);
        // A name that does not fit is kept as far as it goes and the user
        // is told; the start-up sequence then refuses to run it.
        if (!whole)
            PrintOut("Application name cut to %d characters: %s\n", (int)sizeof config.application - 1,
                     config.application);
        break;
    }
    case ACT_ARGS: {
        int whole = CopyBounded(config.arguments, rawArg, sizeof config.arguments);
        configCut.arguments = !whole;
        Confirm("Application args have been set to %s\n", rawArg);
        if (!whole)
            PrintOut("Application args cut to %d characters: %s\n", (int)sizeof config.arguments - 1, config.arguments);
        break;
    }
    case ACT_VECTOR:
        *Field(k) = ReadNumber(theArg);
        Confirm("Interrupt vector has been set to %s\n", theArg);
        break;
    case ACT_RANGE: {
        int16_t value = ReadNumber(theArg);
        int16_t high = rangeHigh[k->range];
        if (value < 0 || value > high) {
            PrintErr("%s must be between 0 and %d\n", k->name, (int)high);
            break;
        }
        *Field(k) = value;
        ConfirmRange(k->name, theArg);
        break;
    }
    case ACT_BUTTON:
        // Stored whatever it is, even after an invalid name was reported.
        *Field(k) = ButtonFunction(theArg);
        ConfirmButton(k->name, theArg);
        break;
    }
}

}  // namespace

int16_t ReadNumber(const char* text)
{
    const char* p = text;
    while (IsNumberSpace(*p))
        p++;
    int negative = 0;
    if ((*p == '+' || *p == '-') && p[1] >= '0' && p[1] <= '9') {
        negative = *p == '-';
        p++;
    }
    // Wraps modulo 2^16 on every step, so the result is the written value
    // modulo 2^16 however many digits there are.
    uint16_t value = 0;
    for (; *p >= '0' && *p <= '9'; p++)
        value = (uint16_t)(value * 10u + (unsigned)(*p - '0'));
    if (negative)
        value = (uint16_t)(0u - value);
    return (int16_t)value;
}

int16_t ParseFile(const char* fileName)
{
    TEXTFILE file;
    if (OpenText(&file, fileName) < 0)
        return -1;
    // A device (NUL, a terminal, /dev/zero) is no INI file: it may never
    // end, so it counts as a file that could not be opened.
    if (HandleIsDevice(file.handle)) {
        CloseText(&file);
        return -1;
    }
    char line[LINE_SIZE];
    int16_t result = 0;
    while (!TextAtEnd(&file)) {
        for (unsigned i = 0; i < sizeof line; i++)
            line[i] = '\0';
        // A read that finds nothing leaves this, which parses as an empty line.
        line[0] = '\n';
        ReadTextLine(line, sizeof line, &file);
        if (TextFailed(&file)) {
            // What came in before the failure may be half a line: it is not
            // executed, and nothing further is read.
            PrintErr("Error reading %s -- the rest of the file is skipped.\n", fileName);
            result = -2;
            break;
        }
        ParseLine(line);
    }
    CloseText(&file);
    return result;
}

int16_t ParseLine(const char* theString)
{
    for (unsigned i = 0; i < sizeof buffer; i++)
        buffer[i] = '\0';
    for (unsigned i = 0; i < sizeof cooker; i++)
        cooker[i] = '\0';
    CopyBounded(buffer, theString, sizeof buffer);

    char* cursor = buffer;
    const char* theCommand = CutToken(&cursor, "= \n");
    const char* rawArg = CutToken(&cursor, "\n");
    if (!rawArg)
        rawArg = emptyText;
    while (*rawArg && IsOneOf(*rawArg, "= \n"))
        rawArg++;

    CopyBounded(cooker, rawArg, sizeof cooker);
    cursor = cooker;
    const char* theArg = CutToken(&cursor, " ");
    if (!theArg)
        theArg = emptyText;

    if (!theCommand)
        return 0;
    for (unsigned i = 0; i < keywordCount; i++) {
        if (SameWord(theCommand, keywords[i].name)) {
            RunKeyword(&keywords[i], rawArg, theArg);
            return 0;
        }
    }
    PrintErr("Unknown command: %s\n", MakeVisible(theCommand));
    return 0;
}

const char* ButtonName(const char* table, uint8_t code)
{
    for (const char* entry = table; *entry; entry = NextButtonName(entry))
        if ((uint8_t)NextButtonName(entry)[-1] == code)
            return entry;
    return "";
}

int16_t ButtonFunction(const char* theSymbol)
{
    int16_t number = ReadNumber(theSymbol);
    if (number != 0)
        return number;
    for (const char* entry = profile.buttonnames; *entry; entry = NextButtonName(entry))
        if (SameWord(theSymbol, entry))
            return (uint8_t)NextButtonName(entry)[-1];
    PrintOut("%s is not a valid button function\n", MakeVisible(theSymbol));
    return 0;
}
