// The line the frames go out on and the driver's reports come back on,
// whatever carries them. A transport is one way of carrying them: a TCP
// connection to DOSBox's null-modem port (line_tcp.cpp), or a serial port
// (line_serial.cpp: a period PC's COM port through a USB adapter or the
// PC's own port, /dev/ttyUSB0 on Linux, COM3 on Windows). Each is a
// TRANSPORT, the few functions the link calls, and a state of its own
// behind a LINE; MakeLine (line.cpp) is the one place that picks one from
// the options. The link (link.h) paces every line the same way, by the
// driver's reports, and never asks which transport it runs on: the status
// line too shows each by the label its transport gives it (LINELABEL).
#ifndef ZAVI_LINE_H
#define ZAVI_LINE_H

#include <stddef.h>
#include <stdint.h>
#include <asio.hpp>
#include <functional>
#include <memory>
#include <string>
#include "options.h"
#include "zaviframe.h"

enum {
    // Frames out unacknowledged at most on the TCP line: 16 frames are
    // 25 ms of the 115200-baud line, while the driver's reports (every 4th
    // frame) and DOSBox's gathering of what the guest sends (12 ms or
    // more) keep about 10 out at 500 frames a second.
    WINDOW_FRAMES = 16,
};

// How the status line names a line: its kind, the port it is on and what
// follows, then its health, in the line's own word where all is well
// (LINE_CONNECTED): "DOSBox connected", "serial ttyUSB0 115200 open".
// Each part is left out when empty; the port is cut first when the status
// line is too long (STATUS_PORT_MAX).
struct LINELABEL {
    std::string kind;                    // "DOSBox", "serial"
    std::string port;                    // "ttyUSB0"; none for DOSBox
    std::string detail;                  // a serial port's rate
    std::string openWord = "connected";  // "open" for a serial port
};

// How zavilink speaks of a line, and what the link needs to know of it.
struct LINEDESCRIPTION {
    // Where the frames go, as zavilink's first line says it: "DOSBox at
    // 127.0.0.1:7333", "/dev/ttyUSB0 at 115200 baud".
    std::string target;
    // The line by its name, in the totals and when it cannot be opened:
    // "DOSBox", "/dev/ttyUSB0".
    std::string name;
    // The line on the status line (FormatStatus).
    LINELABEL label;
    // Frames out unacknowledged at most.
    unsigned window = WINDOW_FRAMES;
    // An attempt to open it that fails is reported (once for each new
    // reason: an adapter unplugged, a port another program holds); when
    // not, the link waits without a word, and after a while shows
    // waitingHint, if any.
    bool reportsOpenFailures = false;
    std::string waitingHint;
    // What to check when the driver's reports come damaged: the line
    // changes bytes.
    std::string damageHint;
};

// Called on the link's thread when an operation is done; error is clear
// when it succeeded.
typedef std::function<void(const asio::error_code& error)> LINEDONE;
// The same for a read, with the count of bytes that came.
typedef std::function<void(const asio::error_code& error, size_t count)> LINEREAD;

struct LINE;

// One transport: its functions. Each is called on the link's thread, and
// calls its handler there, never more than once; none throws.
struct TRANSPORT {
    // The transport's own state for the options, held by the line (no
    // system call made yet), and how zavilink speaks of that line.
    std::shared_ptr<void> (*make)(asio::io_context* io, const LINKOPTIONS& options);
    LINEDESCRIPTION (*describe)(const LINKOPTIONS& options);
    // Opens the line: connects, opens the port. done gets the error when
    // it cannot be opened now (the line is closed then, and the link tries
    // again later); it may be called before open returns.
    void (*open)(LINE* line, LINEDONE done);
    // Writes one whole frame, the size bytes at frame, which stay put
    // until done; an error when the line failed.
    void (*writeFrame)(LINE* line, const uint8_t* frame, size_t size, LINEDONE done);
    // Reads what has come back, up to size bytes into buffer, as soon as
    // there is any; an error when the line broke or went away (DOSBox
    // closed it, the adapter was unplugged).
    void (*readReports)(LINE* line, uint8_t* buffer, size_t size, LINEREAD done);
    // Closes the line, if open; the handlers waiting on it end with
    // operation_aborted.
    void (*close)(LINE* line);
};

struct LINE {
    const TRANSPORT* transport = nullptr;
    std::shared_ptr<void> state;  // the transport's own
    LINEDESCRIPTION description;
};

// The transport the options ask for: a serial port with --serial, else
// DOSBox's TCP port.
const TRANSPORT* ChooseTransport(const LINKOPTIONS& options);

// The line of that transport, closed, on io.
LINE MakeLine(asio::io_context* io, const LINKOPTIONS& options);

// How zavilink speaks of the line the options ask for (its describe).
LINEDESCRIPTION DescribeLine(const LINKOPTIONS& options);

// Frames out unacknowledged at most on the line the options ask for:
// WINDOW_FRAMES on DOSBox's; on a serial port SerialWindowFrames.
unsigned WindowFrames(const LINKOPTIONS& options);

// A transport on an Asio stream (a socket, a serial port) writes a frame
// and reads the reports through these.
template <typename STREAM> void WriteToStream(STREAM* stream, const uint8_t* frame, size_t size, LINEDONE done)
{
    asio::async_write(*stream, asio::buffer(frame, size),
                      [done](const asio::error_code& error, size_t) { done(error); });
}

template <typename STREAM> void ReadFromStream(STREAM* stream, uint8_t* buffer, size_t size, LINEREAD done)
{
    stream->async_read_some(asio::buffer(buffer, size), done);
}

// ---- the transports ----------------------------------------------------------
extern const TRANSPORT tcpTransport;     // line_tcp.cpp
extern const TRANSPORT serialTransport;  // line_serial.cpp

// A serial line carries a frame as sent (FRAME_SENT_SIZE, 24 bytes) in 240
// bit times (a start and a stop bit for each byte). Frames written faster than that pile up in the
// system's and the adapter's queues and reach the driver late; the link
// keeps to 80% of what the line carries, and keeps fewer frames out
// unacknowledged on a slow line (SerialWindowFrames).
enum {
    // Bit times of a frame on a serial line: FRAME_SENT_SIZE bytes of 10.
    SERIAL_FRAME_BITS = FRAME_SENT_SIZE * 10,
    // The share of a serial line's bit times the frames take at most, in
    // per cent.
    SERIAL_LINE_SHARE = 80,
};

// The most frames a second a serial line of baud carries, as zavilink
// sends them: SERIAL_LINE_SHARE per cent of baud / SERIAL_FRAME_BITS,
// rounded down.
double SerialFrameRate(long baud);

// How the status line names a serial port at baud: by the device, with
// a leading /dev/ or \\.\ left out, and the rate.
LINELABEL SerialLabel(const std::string& device, long baud);

// Frames out unacknowledged at most on a serial line of baud at rate
// frames a second: about 30 ms of the line, but never fewer than the
// driver's reports keep open at that rate, nor more than WINDOW_FRAMES.
unsigned SerialWindowFrames(long baud, double rate);

#endif
