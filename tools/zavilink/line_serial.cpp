// The serial transport: a serial port at 8 data bits, no parity, one stop
// bit and no flow control, at the rate of --baud; see line.h. Asio's
// serial_port is the system's own on each system (termios on POSIX, the
// communications functions on Windows), so this one file serves both.
#include "line.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "zaviframe.h"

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

struct SERIALLINE {
    SERIALOPTIONS options;
    asio::serial_port port;
};

SERIALLINE* SerialLine(LINE* line)
{
    return static_cast<SERIALLINE*>(line->state.get());
}

std::shared_ptr<void> MakeSerial(asio::io_context* io, const LINKOPTIONS& options)
{
    return std::shared_ptr<SERIALLINE>(new SERIALLINE{options.serial, asio::serial_port(*io)});
}

LINEDESCRIPTION DescribeSerial(const LINKOPTIONS& options)
{
    LINEDESCRIPTION description;
    description.target = options.serial.device + " at " + std::to_string(options.serial.baud) + " baud";
    description.name = options.serial.device;
    description.label = SerialLabel(options.serial.device, options.serial.baud);
    description.window = SerialWindowFrames(options.serial.baud, options.rate);
    description.reportsOpenFailures = true;
    description.damageHint =
        "the line changes bytes: check the cable, and that ZAVISER's /BAUD is " + std::to_string(options.serial.baud);
    return description;
}

void CloseSerial(LINE* line)
{
    asio::error_code ignored;
    SerialLine(line)->port.close(ignored);
}

// Opens the port and sets it up: the rate, 8N1, no flow control.
void OpenSerial(LINE* line, LINEDONE done)
{
    SERIALLINE* serial = SerialLine(line);
    asio::serial_port& port = serial->port;
    asio::error_code error;
    port.open(serial->options.device, error);
    if (!error)
        port.set_option(asio::serial_port::baud_rate((unsigned)serial->options.baud), error);
    if (!error)
        port.set_option(asio::serial_port::character_size(8), error);
    if (!error)
        port.set_option(asio::serial_port::parity(asio::serial_port::parity::none), error);
    if (!error)
        port.set_option(asio::serial_port::stop_bits(asio::serial_port::stop_bits::one), error);
    if (!error)
        port.set_option(asio::serial_port::flow_control(asio::serial_port::flow_control::none), error);
    if (error)
        CloseSerial(line);
    done(error);
}

void WriteSerial(LINE* line, const uint8_t* frame, size_t size, LINEDONE done)
{
    WriteToStream(&SerialLine(line)->port, frame, size, done);
}

void ReadSerial(LINE* line, uint8_t* buffer, size_t size, LINEREAD done)
{
    ReadFromStream(&SerialLine(line)->port, buffer, size, done);
}

}  // namespace

const TRANSPORT serialTransport = {MakeSerial, DescribeSerial, OpenSerial, WriteSerial, ReadSerial, CloseSerial};

LINELABEL SerialLabel(const std::string& device, long baud)
{
    LINELABEL label;
    label.kind = "serial";
    label.port = device;
    for (const char* prefix : {"/dev/", "\\\\.\\"})
        if (label.port.compare(0, strlen(prefix), prefix) == 0 && label.port.size() > strlen(prefix))
            label.port = label.port.substr(strlen(prefix));
    label.detail = std::to_string(baud);
    label.openWord = "open";
    return label;
}

double SerialFrameRate(long baud)
{
    return std::floor((double)baud * SERIAL_LINE_SHARE / 100 / SERIAL_FRAME_BITS);
}

unsigned SerialWindowFrames(long baud, double rate)
{
    double frameMs = 1000.0 * SERIAL_FRAME_BITS / baud;
    unsigned inLineTime = (unsigned)(windowLineMs / frameMs);
    // The driver reports every REPORT_EVERY frames; while the report of the
    // last of them comes back, the next frames go out at the rate. With
    // fewer, the window closes between reports, and the poses wait.
    unsigned keptOpen = REPORT_EVERY + (unsigned)std::ceil((2 * frameMs + reportDelayMs) * rate / 1000);
    return std::min<unsigned>(WINDOW_FRAMES, std::max(inLineTime, keptOpen));
}
