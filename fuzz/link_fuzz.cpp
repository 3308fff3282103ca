// Takes arbitrary datagrams through zavilink the way they arrive on its
// UDP port: each is read as a pose or ignored, a pose becomes a frame, and
// after each datagram the status line and the live view are drawn from
// the link's state. Checks that the frame decodes as sent, that the
// status line shows the angles the frame carries, and that every line
// stays within its width and is printable, also the status line of a
// serial port named by the datagram's bytes.
//
// Input layout: the first byte selects the run, the rest is a sequence of
// datagrams, each a length byte and that many bytes (a datagram longer
// than the link's receive buffer arrives cut to it, as from the socket).
//   the profile: FuzzRow (with two rows, bit 0: 1 = A, 0 = B)
//   bits 1-3  --invert yaw, pitch, roll
//   bits 4-6  --scale for all three axes, from the table below
//   bit 7     DOSBox connected
#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>
#include "standins.h"
#include "link.h"
#include "show.h"
#include "fuzz_row.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

const double scales[8] = {1, -1, 1.5, 0, 1000, -1000, 0.001, 7};

const size_t viewWidth = 78;  // the view's own lines

bool Printable(const std::string& line)
{
    for (char c : line)
        if (c < 0x20 || c > 0x7E)
            return false;
    return true;
}

// The angle the status line shows after name ("yaw " and so on).
double ShownAngle(const std::string& line, const char* name)
{
    size_t at = line.find(name);
    Check(at != std::string::npos);
    char* end = nullptr;
    double value = strtod(line.c_str() + at + strlen(name), &end);
    Check(end != line.c_str() + at + strlen(name));
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static LINK link;
    static SHOWVIEW view;
    view.link = &link;
    uint8_t select = data[0];
    char profile = FuzzRow(select).name;
    link.options = LINKOPTIONS();
    link.options.show.on = true;
    link.options.show.profile = profile;
    for (int axis = 0; axis < AXIS_COUNT; axis++) {
        link.options.invert[axis] = (select >> (1 + axis) & 1) != 0;
        link.options.scale[axis] = scales[select >> 4 & 7];
    }
    link.connection.line.description = DescribeLine(link.options);  // DOSBox's line
    link.connection.connected = (select & 0x80) != 0;
    link.newest.havePose = false;
    link.newest.pose = POSE{};
    link.totals = LINKTOTALS();

    standinCapture = 1;
    Check(StartBridgeRun(profile, nullptr, 0) == BRIDGE_RUN_OK);

    uint16_t seq = 0;
    for (size_t at = 1; at < size;) {
        size_t length = data[at++];
        if (length > size - at)
            length = size - at;
        size_t count = length < link.intake.datagram.size() ? length : link.intake.datagram.size();
        memcpy(link.intake.datagram.data(), data + at, count);
        at += length;

        POSE pose;
        if (ParseDatagram(link.intake.datagram.data(), count, &pose) == DATAGRAM_POSE) {
            TakePose(&link, pose);
        } else {
            link.totals.ignored++;
        }

        if (link.newest.havePose) {
            // The frame as it goes out, read back as the driver reads it.
            LINKFRAME frame = MakePoseFrame(link.newest.pose, link.options, seq++), received;
            uint8_t wire[FRAME_WIRE_SIZE];
            FRAMEDECODER decoder;
            ResetFrameDecoder(&decoder);
            int result = 0;
            size_t n = EncodeFrame(&frame, wire);
            for (size_t i = 0; i < n; i++)
                result = FeedFrameDecoder(&decoder, wire[i], &received);
            Check(result == 1 && memcmp(&received, &frame, sizeof frame) == 0);

            // The status line's angles are the frame's, to their one decimal.
            std::string line = StatusLine(&link, (unsigned)link.totals.poses, (unsigned)seq);
            const int16_t units[AXIS_COUNT] = {frame.yaw, frame.pitch, frame.roll};
            const char* names[AXIS_COUNT] = {"yaw ", "pitch ", "roll "};
            for (int axis = 0; axis < AXIS_COUNT; axis++)
                Check(fabs(ShownAngle(line, names[axis]) - units[axis] * (360.0 / 65536)) <= 0.06);
        }

        view.statusLine = StatusLine(&link, ~0u, ~0u);
        Check(view.statusLine.size() <= STATUS_WIDTH_MAX && Printable(view.statusLine));
        // The same on a serial port named by the datagram's bytes, whatever
        // they are.
        LINKOPTIONS serialOptions = link.options;
        serialOptions.serial.on = true;
        serialOptions.serial.device.assign((const char*)link.intake.datagram.data(), count);
        serialOptions.serial.baud = (long)LINK_BAUD_RATES[length % LINK_BAUD_COUNT];
        link.connection.line.description = DescribeLine(serialOptions);
        std::string serial = StatusLine(&link, ~0u, ~0u);
        Check(serial.size() <= STATUS_WIDTH_MAX && Printable(serial));
        link.connection.line.description = DescribeLine(link.options);
        std::vector<std::string> lines = ViewLines(&view);
        Check(lines.size() == 11 && lines.back() == view.statusLine);
        for (size_t i = 0; i + 1 < lines.size(); i++)
            Check(lines[i].size() <= viewWidth && Printable(lines[i]));
    }
    standinStdout.clear();
    standinStderr.clear();
    return 0;
}
