// The start-up sequence: settle the settings, find the driver, zero the
// head tracker, install the control interrupt, run the game, tear down.
//
// Only RunBridge, LaunchGame and what they call once the game has been
// started are resident: on DOS the start-up half of the program (this
// file's other functions, the INI parser, the messages) is given back
// before the game is loaded into the memory it occupied.
#include "bridge.h"
#include "console.h"
#include "parseini.h"
#include "text.h"
#include "version.h"
#include "zaviregs.h"

RESIDENT_BSS uint16_t functionMask;

namespace {

enum {
    INIPATH_SIZE = 80,
    COMMANDLINE_SIZE = 80,
    ADRSTRING_SIZE = 10,
    COMSPEC_SIZE = 80,
    // "/C " and the command line: well inside the 126 characters DOS passes.
    TAIL_SIZE = 3 + COMMANDLINE_SIZE,
};

enum {
    EXIT_OK = 0,
    EXIT_BAIL = 1,     // Escape at the facing prompt
    EXIT_NOT_RUN = 2,  // the game was not started because of a problem
    PREPARED = -1,
};

// How every refusal to start the game ends.
const char notStarted[] = "; the game is not started.";
// For a setting or an argument that names no program: "application" or
// "-launch", then how it is given.
const char needsProgram[] = "%s needs the program to start, as in: %s %s\n";

char inipath[INIPATH_SIZE];
int spawned;
char commandLine[COMMANDLINE_SIZE];
char adrstring[ADRSTRING_SIZE];
uint32_t flatadr;

// What the launch hands to DOS; read after the start-up half is gone.
RESIDENT_BSS char comspecPath[COMSPEC_SIZE];

// Copies from into to when it fits (size includes the terminator).
// Returns 0 when it does not, leaving to untouched.
int CopyWhole(char* to, const char* from, unsigned size)
{
    return TextLength(from) < size && CopyBounded(to, from, size);
}

// Appends a blank and the argument to config.arguments when it fits.
int AppendArgument(const char* argument)
{
    unsigned have = TextLength(config.arguments);
    unsigned add = TextLength(argument);
    if (have + 1 + add >= ARGUMENTS_SIZE)
        return 0;
    config.arguments[have] = ' ';
    return CopyBounded(config.arguments + have + 1, argument, ARGUMENTS_SIZE - have - 1);
}

namespace {

// The refusal of a reserved vector, naming the vectors between those the
// machine uses (VectorReserved), written out when the program is built.
constexpr auto reservedVector = JoinTexts(
    "Vector %d (0x%02x) is used by the machine; use ", decimal<FIRST_FREE_VECTOR>.text, "-",
    decimal<EMM_VECTOR - 1>.text, ", ", decimal<EMM_VECTOR + 1>.text, "-", decimal<SECOND_PIC_FIRST_VECTOR - 1>.text,
    " or ", decimal<SECOND_PIC_LAST_VECTOR + 1>.text, "-", decimal<LAST_VECTOR>.text, ".\n");

}  // namespace

// The settings as they will be used: a game name or argument list the INI
// file had cut short is never run (its notice has been printed), nor an
// empty name, nor a configured vector the machine itself uses.
int CheckSettings()
{
    if ((configCut.application && !spawned) || configCut.arguments)
        return EXIT_NOT_RUN;
    if (config.application[0] == '\0') {
        PrintOut(needsProgram, "application", "application =", profile.application);
        return EXIT_NOT_RUN;
    }
    // Only the low byte selects the table entry that would be hooked.
    uint8_t entry = (uint8_t)config.vector;
    if (config.vector != -1 && VectorReserved(entry)) {
        PrintOut(reservedVector.text, config.vector, (unsigned)entry);
        return EXIT_NOT_RUN;
    }
    return PREPARED;
}

// The usage, for "/?": the program is named as its INI file is; its
// version last.
void PrintUsage()
{
    char name[9];
    unsigned n = 0;
    for (; profile.ininame[n] != '.' && n + 1 < sizeof name; n++)
        name[n] = (char)(profile.ininame[n] & ~0x20);  // its letters (all it has) in upper case
    name[n] = '\0';
    PrintOut("usage: %s [FILE.INI | -launch PROGRAM [ARGS...]]\n"
             "Zeroes the head tracker as you face forward, then starts %s; settings\n"
             "from %s or FILE.INI.\n%s " ZAVI_VERSION "\n",
             name, profile.application, profile.ininame, name);
}

// Steps 1 to 5: defaults, the INI file and the "-launch" arguments.
int Configure(int argc, char** argv)
{
    // No DOS file name holds a "?": this can be no INI file's.
    if (argc == 2 && SameText(argv[1], "/?")) {
        PrintUsage();
        return EXIT_OK;
    }
    CopyWhole(inipath, profile.ininame, sizeof inipath);
    spawned = 0;
    int pathFits = 1;
    if (argc > 1 && argv[1][0] != '\0') {
        if (SameText(argv[1], "-launch"))
            spawned = 1;
        else
            pathFits = CopyWhole(inipath, argv[1], sizeof inipath);
    }
    DefaultConfig();
    // A path too long for the buffer is never cut short: that would open
    // another file than the one named.
    if (!pathFits || ParseFile(inipath) == -1)
        PrintOut("Couldn't open %s -- using programmed defaults.\n", pathFits ? inipath : argv[1]);
    if (!spawned)
        return CheckSettings();
    if (argc < 3 || argv[2][0] == '\0') {
        PrintOut(needsProgram, "-launch", "-launch", profile.application);
        return EXIT_NOT_RUN;
    }
    if (!CopyWhole(config.application, argv[2], sizeof config.application)) {
        PrintOut("Program name longer than %d characters: %s\n", APPLICATION_SIZE - 1, argv[2]);
        return EXIT_NOT_RUN;
    }
    for (int i = 3; i < argc; i++) {
        if (!AppendArgument(argv[i])) {
            PrintOut("Arguments for the game longer than %d characters%s\n", ARGUMENTS_SIZE - 1, notStarted);
            return EXIT_NOT_RUN;
        }
    }
    return CheckSettings();
}

// Everything up to the installed control interrupt. Returns PREPARED when
// the game is to be served, else the exit status.
STARTUP int PrepareRun(int argc, char** argv)
{
    // Before the INI file is read (a disk error there fails the read) and
    // before anything is hooked: from here on no break or critical error
    // ends the bridge while the control vector points into it.
    TakeBreakAndErrors();
    int status = Configure(argc, argv);
    if (status != PREPARED)
        return status;
    functionMask = SenseStatus();
    ClearControl();
    SetupControl();
    if (functionMask == 0) {
        PrintOut("ZAVI.COM not loaded.\n");
        return EXIT_NOT_RUN;
    }
    PrintOut("ATTENTION: FACE Forward and Press any key\n");
    if (ReadKey() == KEY_ESCAPE) {
        PrintOut("[bail]\n");
        return EXIT_BAIL;
    }
    SenseSetZero(functionMask, CLASS_HEAD);
    ResetDeviceInput();
    SetupVector();
    // Without its stack the handler is not installed, and a game started
    // now would raise an interrupt that nobody serves.
    if (control_started != 1) {
        PrintOut("Not enough memory for the control interrupt's stack%s\n", notStarted);
        return EXIT_NOT_RUN;
    }
    return PREPARED;
}

// 1 when path names a file that can be opened, not a device: the least a
// program DOS is to start must be.
int FileCanRun(const char* path)
{
    int handle = OpenFile(path);
    if (handle < 0)
        return 0;
    int device = HandleIsDevice(handle);
    CloseFile(handle);
    return !device;
}

enum { LAUNCH_GO, LAUNCH_CANCELLED, LAUNCH_REFUSED };
RESIDENT_BSS int launchResult;
RESIDENT_BSS uint16_t startFailLength;

// The command tail for the interpreter ("/C" and the game's command line)
// is made in the last TAIL_SIZE bytes of the control interrupt's stack,
// above the line for a start that fails, and read only by the launch
// before the game starts, when RunProgram copies it into the program
// segment prefix: so it takes nothing of the memory kept under the game.
// Always inlined, as LaunchGame may call nothing of the start-up half.
static inline __attribute__((always_inline)) char* LaunchTail()
{
    return (char*)control_stack + (CONTROL_STACK_SIZE - TAIL_SIZE);
}

// Builds the game's command line, shows it with debug on, and finds the
// command interpreter. Returns LAUNCH_GO when the game is to be started.
STARTUP int PrepareLaunch()
{
    flatadr = LinearAddress(&control);
    FormatString(adrstring, sizeof adrstring, "%lu", (unsigned long)flatadr);
    int length = FormatString(commandLine, sizeof commandLine, "%s -control %s %s", config.application, adrstring,
                              config.arguments);
    if (length >= COMMANDLINE_SIZE) {
        PrintOut("The game's command line is longer than %d characters%s\n", COMMANDLINE_SIZE - 1, notStarted);
        return LAUNCH_REFUSED;
    }
    if (config.debug == 1) {
        WriteText(HANDLE_STDOUT, commandLine);
        PrintOut("\n\nPress ESC to abort, or any other key to continue...");
        if (ReadKey() == KEY_ESCAPE) {
            PrintOut("\n\n");
            return LAUNCH_CANCELLED;
        }
    }
    int found = GetEnvironment("COMSPEC", comspecPath, sizeof comspecPath);
    if (found == 0) {
        PrintOut("COMSPEC is not set%s\n", notStarted);
        return LAUNCH_REFUSED;
    }
    // A cut path would start another program than the one named.
    if (found < 0) {
        PrintOut("COMSPEC is longer than %d characters%s\n", COMSPEC_SIZE - 1, notStarted);
        return LAUNCH_REFUSED;
    }
    // The line for a start that fails is made now, while the formatting is
    // there, so that the launch can still write it should DOS refuse to
    // load the interpreter after all (too little memory left, say). It
    // waits in the control interrupt's stack, which nothing uses before
    // the game's first request, and a start that fails never ran the game.
    startFailLength = (uint16_t)FormatString((char*)control_stack, CONTROL_STACK_SIZE - TAIL_SIZE,
                                             "Cannot start COMSPEC=%s%s" LINE_END, comspecPath, notStarted);
    if (!FileCanRun(comspecPath)) {
        WriteBytes(HANDLE_STDOUT, (const char*)control_stack, startFailLength);
        return LAUNCH_REFUSED;
    }
    FormatString(LaunchTail(), TAIL_SIZE, "/C %s", commandLine);
    return LAUNCH_GO;
}

}  // namespace

RESIDENT void LaunchGame()
{
    launchResult = RunStartupStep(PrepareLaunch);
    if (launchResult != LAUNCH_GO)
        return;
    // From here on only resident code runs: the game is loaded into the
    // memory the start-up half occupied.
    ReleaseStartupHalf();
    // Nothing of the start-up half can report it any more: the line made
    // by PrepareLaunch does, and the exit status.
    if (RunProgram(comspecPath, LaunchTail()) != 0) {
        launchResult = LAUNCH_REFUSED;
        WriteBytes(HANDLE_STDOUT, (const char*)control_stack, startFailLength);
    }
}

RESIDENT int RunBridge(int argc, char** argv)
{
    int status = RunStartupStep(PrepareRun, argc, argv);
    if (status != PREPARED)
        return status;
    LaunchGame();
    ShutdownVector();
    return launchResult == LAUNCH_REFUSED ? EXIT_NOT_RUN : EXIT_OK;
}
