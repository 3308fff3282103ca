// zavilink: the conversion to driver units, the datagram format, the
// command line, and the link itself against a local TCP listener standing
// in for DOSBox's null-modem port; the serial line's settings and a port
// that cannot be opened (serial_posix_test.cpp has the line itself, on
// pseudo-terminals).
#include <gtest/gtest.h>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <future>
#include <limits>
#include <sstream>
#include <thread>
#include "link_peer.h"
#include "testos.h"

namespace {

// ---- conversion --------------------------------------------------------

TEST(DegreesToUnits, QuarterTurnsRoundingAndClamping)
{
    struct CASE {
        double degrees;
        int16_t units;
    } cases[] = {
        {0, 0},         {90, 16384},     {-90, -16384},   {180, 32767},  // +32768 does not fit
        {-180, -32768}, {179.99, 32766},                                 // 32766.18
        {45, 8192},     {0.003, 1},      {0.002, 0},      {-0.003, -1},  // 0.55, 0.36, -0.55 units
        {1000, 32767},  {-1000, -32768}, {359.99, 32767}, {-270, -32768},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(DegreesToUnits(c.degrees), c.units) << c.degrees;
}

TEST(MakePoseFrame, ScaleAndInvertPerAxis)
{
    struct CASE {
        double scale[3];
        bool invert[3];
        double yaw, pitch, roll;
        int16_t units[3];
    } cases[] = {
        {{1, 1, 1}, {false, false, false}, 90, -90, 0, {16384, -16384, 0}},
        {{2, 1, 0.5}, {false, false, false}, 45, 45, 90, {16384, 8192, 8192}},
        // 10, 20, 30 degrees are 1820.4, 3640.9, 5461.3 units.
        {{1, 1, 1}, {false, true, false}, 10, 20, 30, {1820, -3641, 5461}},
        {{1, 1, 1}, {true, true, true}, 10, 20, 30, {-1820, -3641, -5461}},
        // Inverted -180 is +180, which clamps; scaling beyond a half turn clamps.
        {{1, 1, 1}, {true, false, false}, -180, 0, 0, {32767, 0, 0}},
        {{2, -2, 1}, {false, false, true}, 100, 100, 180, {32767, -32768, -32768}},
        {{0, 1, 1}, {false, false, false}, 123, 0, 0, {0, 0, 0}},
    };
    for (const CASE& c : cases) {
        LINKOPTIONS options;
        for (int axis = 0; axis < AXIS_COUNT; axis++) {
            options.scale[axis] = c.scale[axis];
            options.invert[axis] = c.invert[axis];
        }
        POSE pose = {1, 2, 3, c.yaw, c.pitch, c.roll};
        LINKFRAME frame = MakePoseFrame(pose, options, 0x1234);
        SCOPED_TRACE(::testing::Message() << c.yaw << " " << c.pitch << " " << c.roll);
        // LINKFRAME is packed: its 16-bit fields are compared as values (+), as a
        // reference to one would be misaligned.
        EXPECT_EQ(+frame.yaw, c.units[0]);
        EXPECT_EQ(+frame.pitch, c.units[1]);
        EXPECT_EQ(+frame.roll, c.units[2]);
        EXPECT_EQ(+frame.seq, 0x1234);
        EXPECT_EQ(frame.flags, FRAME_HEAD_LIVE);  // puck absent
        EXPECT_EQ(+frame.puckPitch, 0);
        EXPECT_EQ(+frame.puckRoll, 0);
        EXPECT_EQ(frame.buttons, 0);
    }
}

// ---- datagrams ---------------------------------------------------------

TEST(ParseDatagram, SixLittleEndianDoubles)
{
    std::vector<uint8_t> bytes = Datagram({1.5, -2, 3, 90, -45.25, 179.99});
    // The first double, 1.5, is 3FF8000000000000h: lowest byte first.
    EXPECT_EQ(bytes[7], 0x3F);
    EXPECT_EQ(bytes[6], 0xF8);
    POSE pose;
    ASSERT_EQ(ParseDatagram(bytes.data(), bytes.size(), &pose), DATAGRAM_POSE);
    EXPECT_EQ(pose.x, 1.5);
    EXPECT_EQ(pose.y, -2);
    EXPECT_EQ(pose.z, 3);
    EXPECT_EQ(pose.yaw, 90);
    EXPECT_EQ(pose.pitch, -45.25);
    EXPECT_EQ(pose.roll, 179.99);
}

TEST(ParseDatagram, OtherSizesAreNoPoseAndNonFiniteValuesOrAnglesPastTheirMostABadOne)
{
    POSE untouched = {7, 7, 7, 7, 7, 7};
    for (size_t size : {0, 1, 40, 47, 49, 56, 96}) {
        std::vector<uint8_t> bytes(size, 0);
        POSE pose = untouched;
        EXPECT_EQ(ParseDatagram(bytes.data(), size, &pose), DATAGRAM_OTHER) << size;
        EXPECT_EQ(pose.yaw, 7);
    }
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    for (int field = 0; field < 6; field++) {
        for (double value : {nan, inf, -inf}) {
            double values[6] = {0, 0, 0, 10, 20, 30};
            values[field] = value;
            std::vector<uint8_t> bytes = Datagram(values);
            POSE pose = untouched;
            EXPECT_EQ(ParseDatagram(bytes.data(), bytes.size(), &pose), DATAGRAM_BAD_POSE) << field << " " << value;
            EXPECT_EQ(pose.yaw, 7);
        }
    }
    // The angles' most, either way, and just past it; a position has none.
    struct CASE {
        double values[6];
        DATAGRAM kind;
    } cases[] = {
        {{0, 0, 0, 180, 90, -180}, DATAGRAM_POSE},  {{0, 0, 0, -180, -90, 180}, DATAGRAM_POSE},
        {{1e6, -1e6, 1e6, 0, 0, 0}, DATAGRAM_POSE}, {{0, 0, 0, 180.001, 0, 0}, DATAGRAM_BAD_POSE},
        {{0, 0, 0, 1e6, 0, 0}, DATAGRAM_BAD_POSE},  {{0, 0, 0, 0, -90.5, 0}, DATAGRAM_BAD_POSE},
        {{0, 0, 0, 0, 400, 0}, DATAGRAM_BAD_POSE},  {{0, 0, 0, 0, 0, -181}, DATAGRAM_BAD_POSE},
    };
    for (const CASE& c : cases) {
        std::vector<uint8_t> bytes = Datagram(c.values);
        POSE pose = untouched;
        EXPECT_EQ(ParseDatagram(bytes.data(), bytes.size(), &pose), c.kind) << c.values[3] << " " << c.values[4];
        EXPECT_EQ(pose.yaw, c.kind == DATAGRAM_POSE ? c.values[3] : 7);
    }
}

// ---- command line ------------------------------------------------------

int Parse(std::vector<const char*> args, LINKOPTIONS* options, std::string* problem)
{
    args.insert(args.begin(), "zavilink");
    return ParseArguments((int)args.size(), args.data(), options, problem);
}

TEST(ParseArguments, DefaultsStayOnLoopback)
{
    LINKOPTIONS options;
    std::string problem;
    ASSERT_EQ(Parse({}, &options, &problem), ARGS_RUN);
    EXPECT_EQ(options.listen.host, "127.0.0.1");
    EXPECT_EQ(options.listen.port, 4242);
    EXPECT_EQ(options.dosbox.host, "127.0.0.1");
    EXPECT_EQ(options.dosbox.port, 7333);
    EXPECT_EQ(options.rate, 500);
    EXPECT_FALSE(options.quiet);
    for (int axis = 0; axis < AXIS_COUNT; axis++) {
        EXPECT_EQ(options.scale[axis], 1);
        EXPECT_FALSE(options.invert[axis]);
    }
}

TEST(ParseArguments, EveryOption)
{
    LINKOPTIONS options;
    std::string problem;
    ASSERT_EQ(Parse({"--listen", "0.0.0.0:5000", "--dosbox=[::1]:7400", "--rate", "120.5", "--scale", "2,-1,0.5",
                     "--invert=roll,yaw", "--quiet"},
                    &options, &problem),
              ARGS_RUN)
        << problem;
    EXPECT_EQ(options.listen.host, "0.0.0.0");
    EXPECT_EQ(options.listen.port, 5000);
    EXPECT_EQ(options.dosbox.host, "::1");
    EXPECT_EQ(options.dosbox.port, 7400);
    EXPECT_EQ(options.rate, 120.5);
    EXPECT_EQ(options.scale[0], 2);
    EXPECT_EQ(options.scale[1], -1);
    EXPECT_EQ(options.scale[2], 0.5);
    EXPECT_TRUE(options.invert[AXIS_YAW]);
    EXPECT_FALSE(options.invert[AXIS_PITCH]);
    EXPECT_TRUE(options.invert[AXIS_ROLL]);
    EXPECT_TRUE(options.quiet);

    ASSERT_EQ(Parse({"--dosbox", "localhost:7333", "--listen", "127.0.0.1:0"}, &options, &problem), ARGS_RUN);
    EXPECT_EQ(options.dosbox.host, "127.0.0.1");
    EXPECT_EQ(options.listen.port, 0);
    EXPECT_EQ(Parse({"--rate", "10", "--help"}, &options, &problem), ARGS_HELP);
    EXPECT_EQ(Parse({"--rate", "10", "--version"}, &options, &problem), ARGS_VERSION);
    EXPECT_EQ(FormatHostPort("::1", 7400), "[::1]:7400");
    EXPECT_EQ(FormatHostPort("127.0.0.1", 4242), "127.0.0.1:4242");
}

TEST(ParseHostPort, TakesOnlyAddressesAsioReadsBackTheSame)
{
    struct CASE {
        const char* text;
        const char* host;  // nullptr: refused
    } cases[] = {
        {"127.0.0.1:7333", "127.0.0.1"},
        {"localhost:7333", "127.0.0.1"},
        {"0.0.0.0:7333", "0.0.0.0"},
        {"192.168.10.200:7333", "192.168.10.200"},
        {"[::1]:7333", "::1"},
        {"[::]:7333", "::"},
        {"[fe80::1:20]:7333", "fe80::1:20"},
        {"[::ffff:10.0.0.1]:7333", "::ffff:10.0.0.1"},
        // Leading zeros, short and other forms: another address, or none.
        {"127.0.0.099:7333", nullptr},
        {"127.000.0.1:7333", nullptr},
        {"010.0.0.1:7333", nullptr},
        {"127.1:7333", nullptr},
        {"0x7f.0.0.1:7333", nullptr},
        {"2130706433:7333", nullptr},
        {"127.0.0.1.:7333", nullptr},
        {" 127.0.0.1:7333", nullptr},
        {"[0:0:0:0:0:0:0:1]:7333", nullptr},
        {"[::FFFF:10.0.0.1]:7333", nullptr},
        {"[0::1]:7333", nullptr},
        {"[]:7333", nullptr},
        {":7333", nullptr},
        {"LOCALHOST:7333", nullptr},
    };
    for (const CASE& c : cases) {
        HOSTPORT result = {"untouched", 1};
        EXPECT_EQ(ParseHostPort(c.text, false, &result), c.host != nullptr) << c.text;
        EXPECT_EQ(result.host, c.host ? c.host : "untouched") << c.text;
        EXPECT_EQ(result.port, c.host ? 7333 : 1) << c.text;
    }
}

TEST(ParseArguments, BadCommandLinesNameTheProblem)
{
    struct CASE {
        std::vector<const char*> args;
        const char* problem;
    } cases[] = {
        {{"--bogus"}, "unknown option --bogus (see --help)"},
        {{"listen"}, "unknown option listen (see --help)"},
        {{"--rate"}, "--rate needs a value"},
        {{"--rate", "0"}, "--rate must be a number from 4 to 1000: 0"},
        {{"--rate", "3.9"}, "--rate must be a number from 4 to 1000: 3.9"},
        {{"--rate", "1001"}, "--rate must be a number from 4 to 1000: 1001"},
        {{"--rate", "12x"}, "--rate must be a number from 4 to 1000: 12x"},
        {{"--rate", "nan"}, "--rate must be a number from 4 to 1000: nan"},
        {{"--scale", "1,2"}, "--scale must be three numbers Y,P,R from -1000 to 1000: 1,2"},
        {{"--scale", "1,2,3,4"}, "--scale must be three numbers Y,P,R from -1000 to 1000: 1,2,3,4"},
        {{"--scale", "1,,3"}, "--scale must be three numbers Y,P,R from -1000 to 1000: 1,,3"},
        {{"--scale", "1,2,inf"}, "--scale must be three numbers Y,P,R from -1000 to 1000: 1,2,inf"},
        {{"--invert", "yaw,up"}, "--invert takes yaw, pitch and roll, comma-separated: yaw,up"},
        {{"--invert", ""}, "--invert takes yaw, pitch and roll, comma-separated: "},
        {{"--listen", "127.0.0.1"}, "--listen must be an IP address and port, HOST:PORT: 127.0.0.1"},
        {{"--listen", "127.0.0.1:65536"}, "--listen must be an IP address and port, HOST:PORT: 127.0.0.1:65536"},
        {{"--listen", "example.com:4242"}, "--listen must be an IP address and port, HOST:PORT: example.com:4242"},
        {{"--listen", "::1:4242"}, "--listen must be an IP address and port, HOST:PORT: ::1:4242"},
        {{"--listen", "127.0.0.256:4242"}, "--listen must be an IP address and port, HOST:PORT: 127.0.0.256:4242"},
        {{"--dosbox", "127.0.0.1:0"}, "--dosbox must be an IP address and port, HOST:PORT: 127.0.0.1:0"},
        {{"--dosbox", "[1:2:3]:7333"}, "--dosbox must be an IP address and port, HOST:PORT: [1:2:3]:7333"},
        {{"--listen", "[::1::2]:4242"}, "--listen must be an IP address and port, HOST:PORT: [::1::2]:4242"},
        {{"--dosbox", "127.0.0.099:7333"}, "--dosbox must be an IP address and port, HOST:PORT: 127.0.0.099:7333"},
        {{"--dosbox", "127.000.0.1:7333"}, "--dosbox must be an IP address and port, HOST:PORT: 127.000.0.1:7333"},
        {{"--quiet=yes"}, "--quiet takes no value"},
        {{"--version=1"}, "--version takes no value"},
    };
    for (const CASE& c : cases) {
        LINKOPTIONS options;
        options.rate = 99;
        std::string problem;
        EXPECT_EQ(Parse(c.args, &options, &problem), ARGS_BAD) << c.problem;
        EXPECT_EQ(problem, c.problem);
        EXPECT_EQ(options.rate, 99) << "options changed by a refused command line";
    }
}

TEST(ParseArguments, SerialLineInsteadOfDosbox)
{
    struct CASE {
        std::vector<const char*> args;
        const char* problem;  // nullptr: accepted
        const char* device;
        long baud;
        double rate;
        const char* notice;  // RateNotice
    } cases[] = {
        // The default rate is lowered without a word, a --rate given is
        // lowered and said so.
        {{"--serial", "/dev/ttyUSB0"}, nullptr, "/dev/ttyUSB0", 115200, 384, ""},
        {{"--serial=COM3", "--baud", "57600"}, nullptr, "COM3", 57600, 192, ""},
        {{"--serial", "\\\\.\\COM10", "--baud=38400", "--rate", "1000"},
         nullptr,
         "\\\\.\\COM10",
         38400,
         128,
         "--rate 1000 lowered to 128, the most frames a second at 38400 baud"},
        {{"--baud", "19200", "--serial", "/dev/ttyS0", "--rate", "64"}, nullptr, "/dev/ttyS0", 19200, 64, ""},
        {{"--serial", "/dev/ttyS1", "--baud", "9600", "--rate", "100.5"},
         nullptr,
         "/dev/ttyS1",
         9600,
         32,
         "--rate 100.5 lowered to 32, the most frames a second at 9600 baud"},
        {{"--serial", "/dev/ttyS1", "--baud", "9600", "--rate", "4"}, nullptr, "/dev/ttyS1", 9600, 4, ""},
        {{"--serial", "COM1", "--dosbox", "127.0.0.1:7333"}, "--dosbox and --serial exclude each other"},
        {{"--dosbox=127.0.0.1:7000", "--serial=COM1"}, "--dosbox and --serial exclude each other"},
        {{"--baud", "9600"}, "--baud goes with --serial"},
        {{"--serial", "COM1", "--baud", "300"}, "--baud must be 115200, 57600, 38400, 19200 or 9600: 300"},
        {{"--serial", "COM1", "--baud", "115201"}, "--baud must be 115200, 57600, 38400, 19200 or 9600: 115201"},
        {{"--serial", "COM1", "--baud", "9600.0"}, "--baud must be 115200, 57600, 38400, 19200 or 9600: 9600.0"},
        {{"--serial", "COM1", "--baud", "-9600"}, "--baud must be 115200, 57600, 38400, 19200 or 9600: -9600"},
        {{"--serial", "COM1", "--baud="}, "--baud must be 115200, 57600, 38400, 19200 or 9600: "},
        {{"--serial"}, "--serial needs a value"},
        {{"--serial", ""}, "--serial needs a device name"},
        {{"--serial", "/dev/tty\x1b[2J"}, "--serial takes a device name in printable ASCII characters"},
        {{"--serial", "/dev/tty\xc3\xa9"}, "--serial takes a device name in printable ASCII characters"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.args[0]);
        LINKOPTIONS options;
        if (!ParsesAs(c.args, c.problem, &options))
            continue;
        EXPECT_TRUE(options.serial.on);
        EXPECT_EQ(options.serial.device, c.device);
        EXPECT_EQ(options.serial.baud, c.baud);
        EXPECT_EQ(options.rate, c.rate);
        EXPECT_EQ(RateNotice(options), c.notice);
        EXPECT_EQ(FormatLineTarget(options), std::string(c.device) + " at " + std::to_string(c.baud) + " baud");
    }
    LINKOPTIONS options;
    EXPECT_EQ(FormatLineTarget(options), "DOSBox at 127.0.0.1:7333");
    EXPECT_EQ(RateNotice(options), "");
}

TEST(SerialLine, FrameRateAndWindowFollowTheBaud)
{
    // 80% of what the line carries, a frame as sent (24 bytes) being 240
    // bits; the window about 30 ms of the line, but never fewer frames
    // than the driver's reports keep open at the rate: 4 and those that go
    // out while a report comes back (two frame times and 16 ms).
    struct CASE {
        long baud;
        const char* rate;  // --rate, or nullptr
        double most;       // SerialFrameRate
        unsigned window;
    } cases[] = {
        {115200, nullptr, 384, 14},                           // 384 a second: 9 frames in 20.2 ms, 30 ms is 14 frames
        {57600, nullptr, 192, 9},                             // 4.7 frames in 24.3 ms, 30 ms is 7
        {38400, nullptr, 128, 8},                             // 3.7 frames in 28.5 ms
        {19200, nullptr, 64, 7},                              // 2.7 frames in 41 ms
        {9600, nullptr, 32, 7},                               // 2.2 frames in 66 ms
        {38400, "50", 128, 6},                                // 28.5 ms at 50 a second
        {9600, "4", 32, 5},         {115200, "40", 384, 14},  // 30 ms
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        const CASE& c = cases[i];
        std::string baud = std::to_string(c.baud);
        std::vector<const char*> args = {"--serial", "COM1", "--baud", baud.c_str()};
        if (c.rate)
            args.insert(args.end(), {"--rate", c.rate});
        LINKOPTIONS options;
        ASSERT_TRUE(ParsesAs(args, nullptr, &options));
        EXPECT_EQ(SerialFrameRate(c.baud), c.most) << c.baud;
        EXPECT_EQ(WindowFrames(options), c.window) << c.baud << " " << (c.rate ? c.rate : "");
    }
    ASSERT_EQ((size_t)LINK_BAUD_COUNT, 5u);
    for (size_t i = 0; i < LINK_BAUD_COUNT; i++)
        EXPECT_EQ((long)LINK_BAUD_RATES[i], cases[i].baud);           // all of them, fastest first
    EXPECT_EQ(WindowFrames(LINKOPTIONS()), (unsigned)WINDOW_FRAMES);  // DOSBox's line
}

// ---- status ------------------------------------------------------------

// The status of DOSBox's line unless another line's label is given.
LINKSTATUS Status(unsigned in, unsigned out, LINEHEALTH line, bool havePose, POSE pose, unsigned long ignored = 0,
                  LINELABEL label = DescribeLine(LINKOPTIONS()).label)
{
    LINKSTATUS status;
    status.posesPerSecond = in;
    status.framesPerSecond = out;
    status.line = line;
    status.havePose = havePose;
    status.lastPose = pose;
    status.ignored = ignored;
    status.label = label;
    return status;
}

TEST(FormatStatus, ShowsRatesConnectionAnglesAndCounts)
{
    LINKSTATUS status = Status(250, 249, LINE_CONNECTED, true, {0, 0, 0, 12.34, -5, 0.05});
    EXPECT_EQ(FormatStatus(status), "in 250/s  out 249/s  DOSBox connected  yaw 12.3 pitch -5.0 roll 0.1");
    status = Status(0, 0, LINE_WAITING, false, {}, 3);
    EXPECT_EQ(FormatStatus(status), "in 0/s  out 0/s  DOSBox waiting  no pose yet  ignored 3");
    status.line = LINE_NOT_READING;
    EXPECT_EQ(FormatStatus(status), "in 0/s  out 0/s  DOSBox not reading  no pose yet  ignored 3");
    status.line = LINE_FULL;
    status.bad = 12;
    EXPECT_EQ(FormatStatus(status), "in 0/s  out 0/s  DOSBox line full  no pose yet  ignored 3  bad 12");
    status.line = LINE_OTHER_VERSION;
    status.ignored = 0;
    EXPECT_EQ(FormatStatus(status), "in 0/s  out 0/s  DOSBox version mismatch  no pose yet  bad 12");
    // Every pose exactly 0: said so, not shown as angles.
    status = Status(250, 250, LINE_CONNECTED, true, {0, 0, 0, 0, 0, 0});
    EXPECT_EQ(FormatStatus(status), "in 250/s  out 250/s  DOSBox connected  yaw 0.0 pitch 0.0 roll 0.0");
    status.zeros = true;
    EXPECT_EQ(FormatStatus(status), "in 250/s  out 250/s  DOSBox connected  zeros");
    // Others heard beside the sender followed.
    status = Status(250, 250, LINE_CONNECTED, true, {0, 0, 0, 1, 2, 3});
    status.senders = 2;
    status.followed = "192.168.1.20:50210";
    // With the angles there is no room for the rates and the address.
    EXPECT_EQ(FormatStatus(status), "DOSBox connected  yaw 1.0 pitch 2.0 roll 3.0  2 senders");
    status.havePose = false;
    EXPECT_EQ(FormatStatus(status), "DOSBox connected  no pose yet  2 senders, following 192.168.1.20:50210");
    status.senders = 1;
    EXPECT_EQ(FormatStatus(status), "in 250/s  out 250/s  DOSBox connected  no pose yet");
}

TEST(FormatStatus, SerialPortByItsNameAndRate)
{
    struct CASE {
        LINEHEALTH line;
        const char* device;
        long baud;
        const char* shown;
    } cases[] = {
        {LINE_CONNECTED, "/dev/ttyUSB0", 115200, "serial ttyUSB0 115200 open"},
        {LINE_WAITING, "COM3", 19200, "serial COM3 19200 waiting"},
        {LINE_NOT_READING, "\\\\.\\COM10", 9600, "serial COM10 9600 not reading"},
        {LINE_FULL, "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", 57600,
         "serial serial/by-id/usb-... 57600 line full"},
        {LINE_CONNECTED, "/dev/pts/5", 38400, "serial pts/5 38400 open"},
        {LINE_CONNECTED, "/dev/", 38400, "serial /dev/ 38400 open"},
        {LINE_CONNECTED, "tty\x01\x7f\xc3", 38400, "serial tty??? 38400 open"},
    };
    for (const CASE& c : cases) {
        LINKSTATUS status =
            Status(250, 249, c.line, true, {0, 0, 0, 12.34, -5, 0.05}, 0, SerialLabel(c.device, c.baud));
        // The rates go when the whole would not fit 79 columns.
        std::string line = std::string(c.shown) + "  yaw 12.3 pitch -5.0 roll 0.1";
        if (line.size() + 21 <= STATUS_WIDTH_MAX)
            line = "in 250/s  out 249/s  " + line;
        EXPECT_EQ(FormatStatus(status), line);
    }
}

TEST(FormatStatus, AnglesAsTheFrameCarriesThemWithinTheWidth)
{
    // A sender's angle beyond what a frame carries shows as the frame's.
    // What does not fit 79 columns goes, least useful first: the puck,
    // the counts, the senders, the rates; then the port's name is cut.
    LINKSTATUS widest = Status(UINT_MAX, UINT_MAX, LINE_OTHER_VERSION, true,
                               {0, 0, 0, -1e308, -181, -std::numeric_limits<double>::infinity()}, ULONG_MAX);
    widest.bad = ULONG_MAX;
    widest.senders = 33;
    widest.followed = "[fe80::1234:5678:9abc:def0]:65535";
    widest.part = "puck Xbox 360 Controller 0,-512 1--";
    LINKSTATUS serial = widest;
    serial.label = SerialLabel(std::string(300, 'x'), LONG_MIN);
    LINKSTATUS puck = Status(250, 250, LINE_CONNECTED, true, {0, 0, 0, 1, 2, 3});
    puck.part = "puck Xbox 360 Controller 0,-512 1--";
    struct CASE {
        LINKSTATUS status;
        std::string line;
    } cases[] = {
        {Status(250, 250, LINE_CONNECTED, true, {0, 0, 0, 1e308, -1e130, 180.04}, 1),
         "in 250/s  out 250/s  DOSBox connected  yaw 180.0 pitch -180.0 roll 180.0"},
        {Status(0, 0, LINE_WAITING, true, {0, 0, 0, -180.04, 179.96, 200}),
         "in 0/s  out 0/s  DOSBox waiting  yaw -180.0 pitch 180.0 roll 180.0"},
        {puck, "in 250/s  out 250/s  DOSBox connected  yaw 1.0 pitch 2.0 roll 3.0"},
        {widest, "DOSBox version mismatch  yaw -180.0 pitch -180.0 roll -180.0  33 senders"},
        // Cut at 79 columns wherever that falls: LONG_MIN is shorter where
        // a long has 32 bits (Windows), and the cut falls between fields.
        {serial, "serial xx... " + std::to_string(LONG_MIN) +
                     " version mismatch  yaw -180.0 pitch -180.0 roll "
                     "-180.0  33 senders"},
    };
    for (const CASE& c : cases) {
        std::string line = FormatStatus(c.status);
        // No blank is left at the end where the cut falls between fields.
        std::string cut = c.line.substr(0, STATUS_WIDTH_MAX);
        cut.erase(cut.find_last_not_of(' ') + 1);
        EXPECT_EQ(line, cut);
        EXPECT_LE(line.size(), (size_t)STATUS_WIDTH_MAX) << line;
    }
}

TEST(FitColumns, BreaksAtTheLastBlankThatFitsAndCutsAWordLongerThanALine)
{
    struct CASE {
        const char* text;
        size_t width;
        std::vector<std::string> lines;
    } cases[] = {
        {"", 10, {""}},
        {"short", 10, {"short"}},
        {"exactly 10", 10, {"exactly 10"}},
        {"one two three four", 10, {"one two", "three four"}},
        {"one   two", 4, {"one", "two"}},
        {"abcdefghijklmno pq", 10, {"abcdefghij", "klmno pq"}},
        {"a, b, c, d", 5, {"a, b,", "c, d"}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FitColumns(c.text, c.width), c.lines);
    }
    EXPECT_EQ(FitLines(std::string(40, 'x') + " " + std::string(40, 'y')),
              std::string(40, 'x') + "\n" + std::string(40, 'y'));
}

TEST(FitColumns, WhatZavilinkSaysAtTheDefaultsTakesALineEach)
{
    // The usage, the lines' hints and the first line, for DOSBox's line
    // and a serial port: no wrapping needed in an 80-column console.
    std::vector<std::string> texts;
    std::string usage = UsageText();
    for (size_t at = 0, end; at < usage.size(); at = end + 1) {
        end = usage.find('\n', at);
        if (end == std::string::npos)
            end = usage.size();
        texts.push_back(usage.substr(at, end - at));
    }
    for (std::vector<const char*> args :
         {std::vector<const char*>{}, {"--serial", "/dev/ttyUSB0", "--baud", "38400"}}) {
        LINKOPTIONS options;
        ASSERT_TRUE(ParsesAs(args, nullptr, &options));
        LINEDESCRIPTION line = DescribeLine(options);
        texts.push_back(line.waitingHint);
        texts.push_back(line.damageHint);
        texts.push_back(FormatFirstLine(options, options.listen.port));
    }
    for (const std::string& text : texts)
        EXPECT_LE(text.size(), (size_t)STATUS_WIDTH_MAX) << text;
}

TEST(Percentile, NearestRank)
{
    std::vector<double> samples;
    EXPECT_EQ(Percentile(&samples, 0.5), 0);
    for (int i = 100; i >= 1; i--)
        samples.push_back(i);
    EXPECT_EQ(Percentile(&samples, 0.50), 50);
    EXPECT_EQ(Percentile(&samples, 0.99), 99);
    EXPECT_EQ(Percentile(&samples, 1.0), 100);
}

// ---- the link on real sockets ------------------------------------------

TEST(Link, IgnoresBadDatagramsAndReconnectsAfterThePeerCloses)
{
    PEER peer;
    LINK link;
    std::thread runner;
    ASSERT_TRUE(StartLink(&peer, &link, &runner));
    std::vector<uint8_t> tooShort = Datagram({0, 0, 0, 45, 45, 45});
    tooShort.pop_back();
    SendDatagram(&peer, &link, tooShort);
    SendDatagram(&peer, &link, Datagram({0, 0, 0, std::nan(""), 45, 45}));
    SendDatagram(&peer, &link, Datagram({0, 0, 0, 90, -45, 0}));
    LINKFRAME frame;
    // Before it, the frames that keep the line alive carry no pose: the
    // two bad datagrams made none.
    do {
        ASSERT_TRUE(ReadFrame(&peer, &frame));
        if (!(frame.flags & FRAME_HEAD_LIVE))
            EXPECT_EQ(+frame.yaw, 0);
    } while (!(frame.flags & FRAME_HEAD_LIVE));
    EXPECT_EQ(+frame.yaw, 16384);
    EXPECT_EQ(+frame.pitch, -8192);
    EXPECT_EQ(frame.flags, FRAME_HEAD_LIVE);
    uint16_t firstSeq = frame.seq;

    // DOSBox's side goes away; the link connects again by itself.
    peer.connection.close();
    ASSERT_TRUE(Accept(&peer));
    ResetFrameDecoder(&peer.decoder);
    SendDatagram(&peer, &link, Datagram({0, 0, 0, -90, 0, 10}));
    do
        ASSERT_TRUE(ReadFrame(&peer, &frame));
    while (frame.yaw != -16384);
    EXPECT_NE(+frame.seq, firstSeq);
    EXPECT_EQ(+frame.roll, 1820);

    // The driver reports the frame served, twice, and a frame never sent:
    // one latency sample.
    for (uint16_t seq : {frame.seq, frame.seq, (uint16_t)(frame.seq + 1000)})
        SendReport(&peer, frame.seq, seq);
    LINKCLOCK::time_point giveUp = LINKCLOCK::now() + patience;
    while (ReadOnLinkThread(&link, [&link] { return link.totals.echoes; }) == 0 && LINKCLOCK::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    asio::post(link.io, [&link] { StopLink(&link); });
    runner.join();
    EXPECT_EQ(link.totals.ignored, 1u);  // too short
    EXPECT_EQ(link.totals.bad, 1u);      // a NaN
    EXPECT_EQ(link.totals.poses, 2u);
    EXPECT_EQ(link.totals.connections, 2u);
    EXPECT_GE(link.totals.frames, 2u);
    EXPECT_EQ(link.totals.echoes, 1u);
    ASSERT_EQ(link.totals.latencies.size(), 1u);
    EXPECT_GT(link.totals.latencies[0], 0);
}

// A stop with the driver's report still unread: the connection ends after
// the frames sent, as a close, never as a reset, which DOSBox or qemu take
// as a line gone at once, dropping the frames they still hold.
TEST(Link, AStopEndsTheConnectionAfterTheFramesSentNeverWithAReset)
{
    PEER peer;
    LINK link;
    std::thread runner;
    ASSERT_TRUE(StartLink(&peer, &link, &runner));
    SendDatagram(&peer, &link, Datagram({0, 0, 0, 90, 0, 0}));
    LINKFRAME frame;
    do
        ASSERT_TRUE(ReadFrame(&peer, &frame));
    while (!(frame.flags & FRAME_HEAD_LIVE));

    // On the link's own thread, so that it reads nothing before it stops:
    // a report arrives, then the stop.
    asio::post(link.io, [&peer, &link, &frame] {
        SendReport(&peer, frame.seq);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        StopLink(&link);
    });
    asio::error_code error;
    uint8_t rest[256];
    while (!error)
        peer.connection.read_some(asio::buffer(rest), error);
    runner.join();
    EXPECT_EQ(error, asio::error::eof) << error.message();
}

TEST(Link, NoMoreThanTheWindowGoesOutUnacknowledged)
{
    PEER peer;
    LINK link;
    std::thread runner;
    ASSERT_TRUE(StartLink(&peer, &link, &runner));
    auto lineHealth = [&link] { return (unsigned long)LineHealth(&link); };

    // Poses, far more than the window, faster than the rate lets them out:
    // a window's worth of frames comes, then none while nothing is
    // acknowledged, until the probe, which carries no live pose.
    // Half a rate's interval (1 ms) apart, for the time the rate takes to
    // let four windows' worth out, so that there is a pose for every frame
    // until the window closes, even on a slow or busy machine, and more
    // after; well within the keep-alive's interval. Waited for on the
    // clock, since a sleep that short is none on Windows, whose sleeps go
    // in whole milliseconds.
    int poses = 0;
    for (LINKCLOCK::time_point until = LINKCLOCK::now() + std::chrono::milliseconds(4 * WINDOW_FRAMES);
         LINKCLOCK::now() < until;) {
        SendDatagram(&peer, &link, Datagram({0, 0, 0, (double)++poses, 0, 0}));
        for (LINKCLOCK::time_point next = LINKCLOCK::now() + std::chrono::microseconds(500); LINKCLOCK::now() < next;) {
        }
    }
    std::vector<LINKFRAME> frames;
    LINKFRAME frame;
    while (ReadFrame(&peer, &frame, std::chrono::milliseconds(PROBE_FIRST_MS / 2)))
        frames.push_back(frame);
    ASSERT_EQ(frames.size(), (size_t)WINDOW_FRAMES);
    for (size_t i = 1; i < frames.size(); i++)
        EXPECT_EQ(+frames[i].seq, (uint16_t)(frames[i - 1].seq + 1));
    EXPECT_EQ(ReadOnLinkThread(&link, lineHealth), (unsigned long)LINE_FULL);
    ASSERT_TRUE(ReadFrame(&peer, &frame));
    EXPECT_EQ(+frame.seq, (uint16_t)(frames.back().seq + 1));
    EXPECT_EQ(+frame.flags, FRAME_PROBE);

    // Nothing acknowledged for long: the driver is not reading.
    std::this_thread::sleep_for(std::chrono::milliseconds(NOT_READING_MS));
    EXPECT_EQ(ReadOnLinkThread(&link, lineHealth), (unsigned long)LINE_NOT_READING);

    // A report of a frame never sent opens nothing; one of the frames out
    // opens the window as far as it goes, and the newest pose goes out
    // at once.
    SendReport(&peer, (uint16_t)(frame.seq + 100));
    SendReport(&peer, frames[WINDOW_FRAMES / 2].seq);
    SendDatagram(&peer, &link, Datagram({0, 0, 0, -45, 0, 0}));
    do
        ASSERT_TRUE(ReadFrame(&peer, &frame, std::chrono::milliseconds(KEEPALIVE_MS / 2)));
    while (frame.yaw != -8192);
    EXPECT_EQ(ReadOnLinkThread(&link, lineHealth), (unsigned long)LINE_CONNECTED);
    SendReport(&peer, frame.seq);
    asio::post(link.io, [&link] { StopLink(&link); });
    runner.join();
}

TEST(Link, UdpPortTakenIsRefused)
{
    asio::io_context io;
    asio::ip::udp::socket taken(io, asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    LINK link;
    LINKOPTIONS options;
    options.listen = {"127.0.0.1", taken.local_endpoint().port()};
    std::string problem;
    EXPECT_FALSE(OpenLink(&link, options, nullptr, &problem));
    // One plain line: a second zavilink, or opentrack's own receiver,
    // holds it most often.
    EXPECT_EQ(problem, "UDP port " + std::to_string(options.listen.port) +
                           " is in use (another zavilink, or opentrack listening?)");
    EXPECT_TRUE(link.listenTaken);
}

TEST(Link, AWaitForDosboxBringsTheLineToCheck)
{
    LINK link;
    LINKOPTIONS options;
    options.listen = {"127.0.0.1", 0};
    options.dosbox = {"127.0.0.1", 7444};
    std::string problem;
    ASSERT_TRUE(OpenLink(&link, options, nullptr, &problem)) << problem;
    EXPECT_EQ(LinkHint(&link), "") << "not at once";
    link.connection.waitingFrom -= std::chrono::seconds(HINT_SECONDS);
    EXPECT_EQ(LinkHint(&link), "DOSBox not there? Its [serial] needs serial2=nullmodem port:7444 transparent:1");
    link.connection.connected = true;
    EXPECT_EQ(LinkHint(&link), "");
    StopLink(&link);
    link.io.run();
}

// Runs the link on this thread until it has made three more attempts to
// connect (or to open the serial port), each a new generation; true when
// it made them without ever connecting.
bool KeepsTrying(LINK* link)
{
    unsigned before = link->connection.generation;
    LINKCLOCK::time_point giveUp = LINKCLOCK::now() + patience;
    while (link->connection.generation - before < 3 && LINKCLOCK::now() < giveUp)
        link->io.run_one_for(patience);
    return link->connection.generation - before >= 3 && !link->connection.connected;
}

TEST(Link, DosboxAbsentIsNoErrorAndKeepsTrying)
{
    // A port nobody listens on: bound by a socket that never listens, and
    // held for the whole test, so that connections to it are refused and
    // no other program can start listening on it (nor can the link's own
    // connection take it as its source port and meet itself).
    asio::io_context io;
    asio::ip::tcp::socket held(io);
    held.open(asio::ip::tcp::v4());
    held.bind(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    uint16_t port = held.local_endpoint().port();
    LINK link;
    LINKOPTIONS options;
    options.listen = {"127.0.0.1", 0};
    options.dosbox = {"127.0.0.1", port};
    std::string problem;
    ASSERT_TRUE(OpenLink(&link, options, nullptr, &problem)) << problem;
    EXPECT_TRUE(KeepsTrying(&link));
    EXPECT_EQ(link.totals.connections, 0u);
    StopLink(&link);
    link.io.run();
}

TEST(SerialLine, APortThatCannotBeOpenedIsReportedOnceAndTriedAgain)
{
    // A plain file is no serial port: the system opens it, but it takes
    // no serial settings.
    std::string file = MakeScratchFile("zavilink-");
    ASSERT_FALSE(file.empty());
    LINKOPTIONS options;
    ASSERT_TRUE(ParsesAs({"--listen", "127.0.0.1:0", "--serial", file.c_str()}, nullptr, &options));
    LINK link;
    std::ostringstream problems;
    link.console.problems = &problems;
    std::string problem;
    ASSERT_TRUE(OpenLink(&link, options, nullptr, &problem)) << problem;
    EXPECT_TRUE(KeepsTrying(&link));
    EXPECT_EQ(LineHealth(&link), LINE_WAITING);
    EXPECT_NE(StatusLine(&link, 0, 0).find(" 115200 waiting  no pose yet"), std::string::npos)
        << StatusLine(&link, 0, 0);
    StopLink(&link);
    link.io.run();
    EXPECT_EQ(link.totals.connections, 0u);
    // One message, in lines that fit the console.
    std::string said = problems.str(), start = "zavilink: cannot open " + file + ": ",
                end = " (trying again every half second)";
    ASSERT_FALSE(said.empty());
    ASSERT_EQ(said.back(), '\n');
    said.pop_back();
    for (const std::string& line : FitColumns(said))
        EXPECT_LE(line.size(), (size_t)STATUS_WIDTH_MAX) << line;
    std::replace(said.begin(), said.end(), '\n', ' ');
    EXPECT_EQ(problems.str(), FitLines(said) + "\n");
    EXPECT_EQ(said.compare(0, start.size(), start), 0) << said;
    ASSERT_GT(said.size(), start.size() + end.size()) << said;
    EXPECT_EQ(said.substr(said.size() - end.size()), end);
    EXPECT_EQ(remove(file.c_str()), 0);
}

}  // namespace
