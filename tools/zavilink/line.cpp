// The line to the driver; see line.h.
#include "line.h"
#include <algorithm>
#include <cmath>
#include "linkfeed.h"

const long SERIAL_BAUD_RATES[5] = {115200, 57600, 38400, 19200, 9600};

namespace {

// The line time a window may hold on a serial line, in ms: what a
// receiver that stopped reading (DOSBox paused on its side of a
// pseudo-terminal) finds queued, out of date, when it reads again.
const double windowLineMs = 30;

// The fewest frames a window on a serial line holds: the driver reports
// every REPORT_EVERY accepted frames, and while the report of the last of
// them comes back (a frame time there and back, and the receiver's own
// delays) the next frames go out. With fewer, the window closes between
// reports and the line waits for a keep-alive.
const unsigned serialWindowMin = REPORT_EVERY + 2;

} // namespace

double SerialFrameRate(long baud)
{
    return std::floor((double)baud * SERIAL_LINE_SHARE / 100 / SERIAL_FRAME_BITS);
}

unsigned WindowFrames(const LINKOPTIONS& options)
{
    if (!options.serial.on)
        return WINDOW_FRAMES;
    unsigned frames = (unsigned)(options.serial.baud * windowLineMs / 1000 / SERIAL_FRAME_BITS);
    return std::min<unsigned>(WINDOW_FRAMES, std::max(serialWindowMin, frames));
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
