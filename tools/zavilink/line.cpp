// The line to the driver; see line.h.
#include "line.h"

// Points at a constant that lasts the whole run, so a LINE may keep it and nothing frees it.
const TRANSPORT* ChooseTransport(const LINKOPTIONS& options)
{
    return options.serial.on ? &serialTransport : &tcpTransport;
}

LINE MakeLine(asio::io_context* io, const LINKOPTIONS& options)
{
    // The state is untyped: only the functions of the transport that made it can cast it back, so
    // both come from one choice.
    LINE line;
    line.transport = ChooseTransport(options);
    line.state = line.transport->make(io, options);
    line.description = line.transport->describe(options);
    return line;
}

LINEDESCRIPTION DescribeLine(const LINKOPTIONS& options)
{
    return ChooseTransport(options)->describe(options);
}

unsigned WindowFrames(const LINKOPTIONS& options)
{
    return DescribeLine(options).window;
}
