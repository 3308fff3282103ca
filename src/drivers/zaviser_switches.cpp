// ZAVISER's command line: the usage, the loading switches, /WAIT's time,
// and which room each request goes to.
#include "zaviser.h"
#include "console.h"
#include "platform.h"
#include "switches.h"
#include "text.h"
#include "version.h"

namespace {

// The bounds are inclusive and serve both the checks below and the messages that name them, so a
// changed limit needs its wording in the usage and in the error message changed with it.
enum {
    LOWEST_ID = 0x60,  // the identifiers the bridge looks for
    HIGHEST_ID = 0x70,
    LOWEST_PORT = 0x100,
    // A UART takes eight addresses from its base, so 3F8h, the last base allowed, reaches 3FFh,
    // the end of the ten address bits that ISA cards commonly decode.
    HIGHEST_PORT = 0x3F8,
    // A port number, an IRQ or an identifier has at most two digits, an
    // address three, a rate six, a leading zero included: anything longer
    // is a mistake, not another number.
    NUMBER_DIGITS = 2,
    PORT_DIGITS = 3,
    BAUD_DIGITS = 6,
    SECONDS_DIGITS = 4,
    LONGEST_WAIT = 3600,
};

// The pieces join into one string, the version included; being constexpr, it can be read by the
// static_assert below while compiling.
constexpr char usage[] = "usage: ZAVISER [/COM:n] [/PORT:hhh] [/IRQ:n] [/BAUD:n] [/ID:hh] [/CHANGE91]\n"
                         "               [/ECHO] [/NOFIFO]      loads the driver\n"
                         "       ZAVISER /S                     shows its state, and why no poses come\n"
                         "       ZAVISER /WAIT[:seconds]        waits for live poses, 10 s or as given\n"
                         "       ZAVISER /U                     removes it\n"
                         "  /COM:n     COM port 1 to 4, default 2 (its address from the BIOS)\n"
                         "  /PORT:hhh  the UART's address in hex instead; /IRQ:n its IRQ, 2 to 15\n"
                         "  /BAUD:n    115200 (default), 57600, 38400, 19200 or 9600\n"
                         "  /ID:hh     identifier, hex 60 to 70, default 6A\n"
                         "  /CHANGE91  code 91h changes AX: turns the puck's tilt round\n"
                         "  /ECHO      each served frame's number goes back, for latency figures\n"
                         "  /NOFIFO    the UART's FIFO stays off\n"
                         "Exit status: 0 done, 1 already resident, 2 bad command line, 3 no serial port,\n"
                         "4 no frames, 5 not resident, 6 cannot be removed, 7 memory not given back,\n"
                         "8 no poses, 9 poses all 0, 10 line changes bytes, 11 another version, 12 break.\n"
                         "ZAVISER " ZAVI_VERSION "\n";
// It names the limits and defaults the switches are read with.
static_assert(NamesNumbers(usage, 10, DEFAULT_WAIT, LOWEST_COM, HIGHEST_COM, DEFAULT_COM, LOWEST_IRQ, HIGHEST_IRQ) &&
                  NamesNumbers(usage, 16, LOWEST_ID, HIGHEST_ID, DEFAULT_ID) &&
                  NamesEach(usage, LINK_BAUD_RATES, LINK_BAUD_COUNT),
              "the usage names the switches' limits");

// What the command line asks for to load the driver; 0 when it is bad
// (said already).
int ReadRequest(int argc, char** argv, REQUEST* r)
{
    // Only fields whose switch is present are written, so r must arrive holding its defaults.
    // Switches may come in any order, a repeated one overwrites the earlier value, and the first
    // bad one ends the reading.
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        if (StartsNoCase(a, "/COM:")) {
            if (!ParseDecimal(a + 5, &r->com, NUMBER_DIGITS) || r->com < LOWEST_COM || r->com > HIGHEST_COM) {
                PrintOut(NAMING("ZAVISER: bad COM port %s (1 to 4)\n", LOWEST_COM, HIGHEST_COM), a + 5);
                return 0;
            }
        } else if (StartsNoCase(a, "/PORT:")) {
            // The low three bits must be clear: 2E8h passes, while 2ECh leaves 4 and is refused.
            // The lower bound also keeps 0 out, which stands for "no /PORT" in the checks after
            // the loop and in Install.
            if (!ParseHex(a + 6, &r->port, PORT_DIGITS) || r->port < LOWEST_PORT || r->port > HIGHEST_PORT ||
                (r->port & 7)) {
                PrintOut(NAMING_HEX("ZAVISER: bad port address %s (hex, 100 to 3F8, a multiple of 8)\n", LOWEST_PORT,
                                    HIGHEST_PORT),
                         a + 6);
                return 0;
            }
        } else if (StartsNoCase(a, "/IRQ:")) {
            // IRQ 2 is accepted here, and PrepareState turns it into 9. Zero has to stay out of
            // range, since it means that no /IRQ was given.
            if (!ParseDecimal(a + 5, &r->irq, NUMBER_DIGITS) || r->irq < LOWEST_IRQ || r->irq > HIGHEST_IRQ) {
                PrintOut(NAMING("ZAVISER: bad IRQ %s (2 to 15)\n", LOWEST_IRQ, HIGHEST_IRQ), a + 5);
                return 0;
            }
        } else if (StartsNoCase(a, "/BAUD:")) {
            // Stays 0 when the number cannot be parsed or matches no listed rate. PrepareState
            // divides by the rate and keeps the divisor in one byte, so neither 0 nor a very low
            // rate may get through.
            int known = 0;
            if (ParseDecimal(a + 6, &r->baud, BAUD_DIGITS))
                for (unsigned n = 0; n < LINK_BAUD_COUNT; n++)
                    known |= LINK_BAUD_RATES[n] == r->baud;
            if (!known) {
                PrintOut(NAMING_EACH("ZAVISER: bad rate %s (115200, 57600, 38400, 19200 or 9600)\n", LINK_BAUD_RATES,
                                     LINK_BAUD_COUNT),
                         a + 6);
                return 0;
            }
        } else if (StartsNoCase(a, "/ID:")) {
            // The identifier must fit a byte: the resident state stores it as one, and callers
            // pass it in the high half of AX.
            if (!ParseHex(a + 4, &r->id, NUMBER_DIGITS) || r->id < LOWEST_ID || r->id > HIGHEST_ID) {
                PrintOut(NAMING_HEX("ZAVISER: bad identifier %s (60 to 70)\n", LOWEST_ID, HIGHEST_ID), a + 4);
                return 0;
            }
        } else if (SameNoCase(a, "/CHANGE91")) {
            r->change91 = 1;
        } else if (SameNoCase(a, "/ECHO")) {
            r->echo = 1;
        } else if (SameNoCase(a, "/NOFIFO")) {
            r->noFifo = 1;
        } else {
            PrintOut("ZAVISER: unknown switch %s (ZAVISER /? shows them all)\n", a);
            return 0;
        }
    }
    // Checked only after the loop, so that /IRQ:5 /PORT:300 is as good as the other order.
    if (r->irq && !r->port) {
        PrintOut("ZAVISER: /IRQ goes with /PORT (a COM port's IRQ is known)\n");
        return 0;
    }
    // Without this, PrepareState would take the 0 as IRQ 0 and hook that vector.
    if (r->port && !r->irq) {
        PrintOut("ZAVISER: /PORT needs /IRQ too\n");
        return 0;
    }
    return 1;
}

// /WAIT's seconds, DEFAULT_WAIT for value null; 0 when bad (said already).
int ReadWaitTime(const char* value, uint32_t* seconds)
{
    *seconds = DEFAULT_WAIT;
    // A null value skips the parsing and leaves the default in place. After a return of 0,
    // *seconds may hold a refused number and must not be used.
    if (value && (!ParseDecimal(value, seconds, SECONDS_DIGITS) || *seconds < 1 || *seconds > LONGEST_WAIT)) {
        PrintOut(NAMING("ZAVISER: bad time %s (1 to 3600 seconds)\n", 1, LONGEST_WAIT), value);
        return 0;
    }
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (AsksForUsage(argc, argv)) {
        WriteText(HANDLE_STDOUT, usage);
        return EXIT_OK;
    }
    // /U, /S and /WAIT count only when they stand alone. Beside another switch, as in /S /ECHO,
    // they fall through to ReadRequest, which refuses them as unknown.
    if (argc == 2 && SameNoCase(argv[1], "/U"))
        return Remove();
    if (argc == 2 && SameNoCase(argv[1], "/S"))
        return ShowState();
    uint32_t seconds;
    // "/WAIT" is five characters long, so index 5 holds either the terminator, which passes null,
    // or the colon, with the value from index 6: /WAIT:30 hands over "30". ReadWaitTime runs first
    // and sets seconds before WaitForPoses reads it.
    if (argc == 2 && (SameNoCase(argv[1], "/WAIT") || StartsNoCase(argv[1], "/WAIT:")))
        return ReadWaitTime(argv[1][5] ? argv[1] + 6 : nullptr, &seconds) ? WaitForPoses(seconds) : EXIT_USAGE;
    REQUEST r;
    // Install returns here only when nothing was loaded; on success it ends the program through
    // StayResident.
    return ReadRequest(argc, argv, &r) ? Install(&r) : EXIT_USAGE;
}
