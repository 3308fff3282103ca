// The TCP transport: a connection to the port of DOSBox's null-modem line
// ("serial2=nullmodem port:7333 transparent:1"), which hands what comes
// on it to the emulated COM port, and the guest's replies back; see
// line.h.
#include "line.h"
#include <thread>

namespace {

// A connection attempt to a machine that does not answer is given up
// after this long (and tried again by the link).
const std::chrono::milliseconds connectTimeout(2000);

struct TCPLINE {
    asio::io_context* io;
    HOSTPORT dosbox;
    asio::ip::tcp::socket socket;
    asio::steady_timer connectTimer;
    unsigned attempt = 0;  // one per open; a timer of an older one does nothing
    bool connecting = false;
};

TCPLINE* TcpLine(LINE* line)
{
    return static_cast<TCPLINE*>(line->state.get());
}

std::shared_ptr<void> MakeTcp(asio::io_context* io, const LINKOPTIONS& options)
{
    return std::shared_ptr<TCPLINE>(
        new TCPLINE{io, options.dosbox, asio::ip::tcp::socket(*io), asio::steady_timer(*io)});
}

LINEDESCRIPTION DescribeTcp(const LINKOPTIONS& options)
{
    LINEDESCRIPTION description;
    description.target = "DOSBox at " + FormatHostPort(options.dosbox.host, options.dosbox.port);
    description.name = "DOSBox";
    description.label.kind = "DOSBox";
    description.window = WINDOW_FRAMES;
    // DOSBox not started yet is no error: the link waits for it, and after
    // a while says what its configuration file needs. One line of a
    // terminal's 80 columns.
    description.waitingHint =
        "DOSBox not there? Its [serial] needs serial2=nullmodem port:" + std::to_string(options.dosbox.port) +
        " transparent:1";
    // Without transparent:1 DOSBox takes each 0xFF byte for a signal of
    // its own.
    description.damageHint = "the line changes bytes: DOSBox's serial2= line needs transparent:1";
    return description;
}

// How long a close waits for the far end to take the frames already sent.
const std::chrono::milliseconds closeLinger(1000);

// Ends the connection after the frames already written: the close says so
// (FIN) and reads, dropping them, the reports still coming until the far
// end, having taken every byte before, closes too, or closeLinger passed.
// Closed with the reports unread, the system would reset the connection
// instead, and DOSBox or qemu, seeing the reset, drop the frames they have
// not handed the guest yet: the last pose before a stop would be lost.
void CloseAfterSent(asio::ip::tcp::socket* socket)
{
    asio::error_code error;
    socket->shutdown(asio::ip::tcp::socket::shutdown_send, error);
    socket->non_blocking(true, error);
    auto until = std::chrono::steady_clock::now() + closeLinger;
    uint8_t dropped[256];
    while (!error && std::chrono::steady_clock::now() < until) {
        socket->read_some(asio::buffer(dropped), error);
        if (error == asio::error::would_block) {
            error.clear();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    socket->close(error);
}

void CloseTcp(LINE* line)
{
    TCPLINE* tcp = TcpLine(line);
    asio::error_code ignored;
    bool connected = !tcp->connecting && tcp->socket.is_open();
    tcp->connecting = false;
    tcp->connectTimer.cancel();
    if (connected)
        CloseAfterSent(&tcp->socket);
    else
        tcp->socket.close(ignored);
}

void OpenTcp(LINE* line, LINEDONE done)
{
    TCPLINE* tcp = TcpLine(line);
    asio::error_code error;
    asio::ip::tcp::endpoint dosbox(asio::ip::make_address(tcp->dosbox.host, error), tcp->dosbox.port);
    tcp->socket = asio::ip::tcp::socket(*tcp->io);
    unsigned attempt = ++tcp->attempt;
    tcp->connecting = true;
    tcp->connectTimer.expires_after(connectTimeout);
    tcp->connectTimer.async_wait([tcp, attempt](const asio::error_code& timerError) {
        if (!timerError && attempt == tcp->attempt && tcp->connecting) {
            asio::error_code ignored;
            tcp->socket.close(ignored);  // the connect ends with operation_aborted
        }
    });
    tcp->socket.async_connect(dosbox, [tcp, attempt, done](const asio::error_code& connectError) {
        if (attempt == tcp->attempt && tcp->connecting) {
            tcp->connecting = false;
            tcp->connectTimer.cancel();
            asio::error_code ignored;
            if (connectError)
                tcp->socket.close(ignored);
            else
                tcp->socket.set_option(asio::ip::tcp::no_delay(true), ignored);
        }
        done(connectError);
    });
}

void WriteTcp(LINE* line, const uint8_t* frame, size_t size, LINEDONE done)
{
    WriteToStream(&TcpLine(line)->socket, frame, size, done);
}

void ReadTcp(LINE* line, uint8_t* buffer, size_t size, LINEREAD done)
{
    ReadFromStream(&TcpLine(line)->socket, buffer, size, done);
}

}  // namespace

const TRANSPORT tcpTransport = {MakeTcp, DescribeTcp, OpenTcp, WriteTcp, ReadTcp, CloseTcp};
