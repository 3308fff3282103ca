// YAWWATCH: test helper that shows a watcher on the host the moment a
// head pose reaches a DOS program, for the latency tests of the serial
// link.
//
//   YAWWATCH id ticks
//       reads the head (INT 33h, AX = id70h, BX = 0301h) as fast as it
//       can; each time the yaw differs from the reading before, it creates
//       the empty file Yxxxx (the yaw in hex) in the current folder, whose
//       appearance a watcher of the mounted folder can time. Ends when the
//       yaw reads 7FFFh (a half turn: the watcher's end mark) or after
//       `ticks` timer ticks. Exit status 0 on the end mark, 1 when the
//       time ran out, 2 for a bad command line.
#include "console.h"
#include "dos.h"
#include "platform.h"
#include "dosprog.h"
#include "switches.h"

namespace {

enum { END_MARK = 0x7FFF };

uint16_t ReadYaw(uint16_t ax)
{
    uint16_t bx = 0x0301, cx = 0, dx = 0;
    RaiseDriver(&ax, &bx, &cx, &dx);
    return bx;
}

}  // namespace

int main(int argc, char** argv)
{
    uint32_t id, ticks;
    if (argc != 3 || !ParseHex(argv[1], &id, 2) || !ParseDecimal(argv[2], &ticks, 6)) {
        PrintOut("usage: YAWWATCH id ticks\n");
        return AsksForUsage(argc, argv) ? 0 : 2;
    }
    uint16_t ax = (uint16_t)(id << 8 | 0x70);
    uint16_t last = ReadYaw(ax), tick = TickWord();
    uint32_t passed = 0;
    char name[6] = "Y";
    while (passed < ticks) {
        uint16_t yaw = ReadYaw(ax);
        if (yaw != last) {
            last = yaw;
            Hex4(name + 1, yaw);
            int file = CreateFile(name);
            if (file >= 0)
                CloseFile(file);
            if (yaw == END_MARK)
                return 0;
        }
        uint16_t now = TickWord();
        passed += TicksBetween(tick, now);
        tick = now;
    }
    return 1;
}
