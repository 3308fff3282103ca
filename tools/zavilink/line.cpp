// The line to the driver; see line.h.
#include "line.h"
#include <algorithm>
#include <cmath>
#include "linkfeed.h"

namespace {

// The line time a window on a serial line holds, in ms, where the
// driver's reports keep that open: what a receiver that stopped reading
// (DOSBox paused on its side of a pseudo-terminal) finds queued, out of
// date, when it reads again. (A real line goes on carrying the frames
// whether the far end reads them or not: nothing piles up there beyond
// what the rate sends.)
const double windowLineMs = 30;

// How long, besides its frame's time there and its own time back, a
// report takes to come back, in ms: a USB adapter holds what it receives
// for up to 16 ms (its latency timer), DOSBox's directserial about as
// long. Measured through directserial to ZAVISER, at the most frames a
// second each rate carries: the window stayed open with 12, 8, 7, 6 and 5
// frames at 115200, 57600, 38400, 19200 and 9600 baud, and closed with
// one fewer.
const double reportDelayMs = 16;

} // namespace

double SerialFrameRate(long baud)
{
    return std::floor((double)baud * SERIAL_LINE_SHARE / 100 / SERIAL_FRAME_BITS);
}

unsigned WindowFrames(const LINKOPTIONS& options)
{
    if (!options.serial.on)
        return WINDOW_FRAMES;
    double frameMs = 1000.0 * SERIAL_FRAME_BITS / options.serial.baud;
    unsigned inLineTime = (unsigned)(windowLineMs / frameMs);
    // The driver reports every REPORT_EVERY frames; while the report of the
    // last of them comes back, the next frames go out at the rate. With
    // fewer, the window closes between reports, and the poses wait.
    unsigned keptOpen = REPORT_EVERY + (unsigned)std::ceil((2 * frameMs + reportDelayMs) * options.rate / 1000);
    return std::min<unsigned>(WINDOW_FRAMES, std::max(inLineTime, keptOpen));
}

bool OpenSerialLine(LINE* line, const SERIALOPTIONS& options, asio::error_code* error)
{
    line->port.open(options.device, *error);
    if (!*error)
        line->port.set_option(asio::serial_port::baud_rate((unsigned)options.baud), *error);
    if (!*error)
        line->port.set_option(asio::serial_port::character_size(8), *error);
    if (!*error)
        line->port.set_option(asio::serial_port::parity(asio::serial_port::parity::none), *error);
    if (!*error)
        line->port.set_option(asio::serial_port::stop_bits(asio::serial_port::stop_bits::one), *error);
    if (!*error)
        line->port.set_option(asio::serial_port::flow_control(asio::serial_port::flow_control::none), *error);
    if (*error) {
        asio::error_code ignored;
        line->port.close(ignored);
        return false;
    }
    return true;
}

void CloseLine(LINE* line)
{
    asio::error_code ignored;
    line->tcp.close(ignored);
    line->port.close(ignored);
}
