// The line the frames go out on and the driver's reports come back on:
// a TCP connection to DOSBox's null-modem port, or a serial port (a
// period PC's COM port through a USB adapter or the PC's own port,
// /dev/ttyUSB0 on Linux, COM3 on Windows) at 8 data bits, no parity, one
// stop bit and no flow control. The link (link.h) paces both the same
// way; what differs is only how the line is opened, read, written and
// closed, here.
//
// A serial line carries a 22-byte frame in 220 bit times (a start and a
// stop bit for each byte). Frames written faster than that pile up in the
// system's and the adapter's queues and reach the driver late; the link
// keeps to 80% of what the line carries, and keeps fewer frames out
// unacknowledged on a slow line (WindowFrames).
#ifndef ZAVI_LINE_H
#define ZAVI_LINE_H

#include <asio.hpp>
#include "options.h"
#include "zaviframe.h"

struct LINE {
    bool serial;  // the serial port, else the TCP connection
    asio::ip::tcp::socket tcp;
    asio::serial_port port;
};

enum {
    // Frames out unacknowledged at most on the TCP line: 16 frames are
    // 25 ms of the 115200-baud line, while the driver's reports (every 4th
    // frame) and DOSBox's gathering of what the guest sends (12 ms or
    // more) keep about 10 out at 500 frames a second.
    WINDOW_FRAMES = 16,
    // Bit times of a frame on a serial line: FRAME_WIRE_SIZE bytes of 10.
    SERIAL_FRAME_BITS = FRAME_WIRE_SIZE * 10,
    // The share of a serial line's bit times the frames take at most, in
    // per cent.
    SERIAL_LINE_SHARE = 80,
};

// The most frames a second a serial line of baud carries, as zavilink
// sends them: SERIAL_LINE_SHARE per cent of baud / SERIAL_FRAME_BITS,
// rounded down.
double SerialFrameRate(long baud);

// Frames out unacknowledged at most on the line the options give:
// WINDOW_FRAMES on DOSBox's; on a serial port about 30 ms of the line, but
// never fewer than the driver's reports keep open at options.rate.
unsigned WindowFrames(const LINKOPTIONS& options);

// Opens the serial port the options name and sets it up: the rate, 8N1,
// no flow control. False with the system's *error when that fails; the
// port is closed then.
bool OpenSerialLine(LINE* line, const SERIALOPTIONS& options, asio::error_code* error);

// Closes whichever of the two is open; handlers waiting on it end with
// operation_aborted.
void CloseLine(LINE* line);

// Reads what has come, as async_read_some does.
template <typename BUFFER, typename HANDLER>
void ReadFromLine(LINE* line, const BUFFER& buffer, HANDLER handler)
{
    if (line->serial)
        line->port.async_read_some(buffer, handler);
    else
        line->tcp.async_read_some(buffer, handler);
}

// Writes all of buffer, as asio::async_write does.
template <typename BUFFER, typename HANDLER>
void WriteToLine(LINE* line, const BUFFER& buffer, HANDLER handler)
{
    if (line->serial)
        asio::async_write(line->port, buffer, handler);
    else
        asio::async_write(line->tcp, buffer, handler);
}

#endif
