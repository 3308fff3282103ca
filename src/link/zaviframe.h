// The serial frame between the host's pose link and the serial-fed DOS
// driver: a 19-byte payload with a CRC, COBS-encoded, with a 0x00
// delimiter before and after it, so that a lost or corrupted byte costs
// only the frame it is in, bytes that come between two frames (a modem's
// banner, a mouse driver probing the port) end at the next frame's first
// delimiter as a run of their own, and the receiver picks up again at the
// next delimiter.
//
// Payload, little-endian: seq (uint16), flags (uint8), yaw, pitch, roll,
// puck pitch, puck roll (int16 each), buttons (uint8), the frame version
// (uint8, FRAME_VERSION), then the CRC-32 of the first 15 bytes (uint32).
// Angles are in driver units, 65536 per full turn. A later version keeps
// the length, the version byte and the CRC where they are, so that either
// end can tell a peer of another version from a damaged line.
//
// Freestanding: built into the DOS driver as well as the host programs.
// On DOS every function here is resident, because the driver's interrupt
// handlers call them.
#ifndef ZAVI_ZAVIFRAME_H
#define ZAVI_ZAVIFRAME_H

#include <stddef.h>
#include <stdint.h>

// On DOS the codec takes its arguments in registers (EAX, EDX, ECX), which
// makes its calls, and so the resident part, smaller; the driver's
// interrupt entry in assembly calls it that way.
#ifdef ZAVI_DOS
#define FRAMECALL __attribute__((regparm(3)))
#else
#define FRAMECALL
#endif

enum {
    FRAME_VERSION = 2,
    FRAME_PAYLOAD_SIZE = 19,
    FRAME_ENCODED_SIZE = 20,  // COBS adds one byte to a payload this short
    FRAME_WIRE_SIZE = 22,     // the encoded payload between two delimiters
    // A pose frame goes out with FRAME_PAD_SIZE more delimiters before
    // it: FRAME_SENT_SIZE bytes, three times the level (8) at which the
    // driver's receive FIFO raises its interrupt, so that the frame's last
    // byte raises it at once, instead of waiting four byte times for the
    // FIFO's timeout. A receiver takes them for empty runs. The driver's
    // reports go without.
    FRAME_PAD_SIZE = 2,
    FRAME_SENT_SIZE = FRAME_WIRE_SIZE + FRAME_PAD_SIZE,
    // The first version's frames: a 16-byte payload with a CRC-16 and no
    // version byte, 17 bytes encoded, one delimiter after them.
    FRAME_V1_ENCODED_SIZE = 17,
};

// The rates a serial line carries the frames at, fastest first; both ends
// take these and no others, the first by default.
constexpr uint32_t LINK_BAUD_RATES[] = {115200, 57600, 38400, 19200, 9600};
enum { LINK_BAUD_COUNT = sizeof LINK_BAUD_RATES / sizeof LINK_BAUD_RATES[0] };

// The driver sends a report back after this many accepted frames (a power
// of 2): often enough that the sender's window of unacknowledged frames
// never closes on a line that keeps up, seldom enough to cost little on a
// slow machine. The sender sizes its window on a serial line by it.
enum { REPORT_EVERY = 4 };
static_assert((REPORT_EVERY & (REPORT_EVERY - 1)) == 0, "counted with a mask");

// Flag bits of a frame. A receiver takes a frame of the kind it expects
// with no other bit set, and counts any other as damaged.
enum {
    FRAME_HEAD_LIVE = 0x01,     // a valid pose is being received
    FRAME_PUCK_PRESENT = 0x02,  // the puck fields come from a puck source
    // With FRAME_HEAD_LIVE: every pose has been exactly 0 for a second or
    // more; a tracker that is not tracking (a camera off, paused) sends
    // that, and nobody holds a head that still.
    FRAME_ZEROS = 0x04,
    // A probe: the sender's window of unacknowledged frames is full, and
    // the driver acknowledges it at once. It carries no live pose when
    // nothing came back; on a line that loses frames but answers, it
    // carries the newest.
    FRAME_PROBE = 0x08,
    // A report, the one kind of frame the driver sends back: seq is the
    // newest frame it has accepted, which acknowledges that frame and
    // every one before it; the sender paces the line by these.
    FRAME_REPORT = 0x80,
    // With FRAME_REPORT: `served` is the frame the newest head reading
    // handed out came from (the driver's echo, with /ECHO).
    FRAME_SERVED = 0x40,
    // With FRAME_REPORT: the driver has just been loaded and has accepted
    // no frame yet, so that every frame sent before was lost (its one
    // report at loading).
    FRAME_LOADED = 0x20,
    FRAME_POSE_FLAGS = FRAME_HEAD_LIVE | FRAME_PUCK_PRESENT | FRAME_ZEROS | FRAME_PROBE,
    FRAME_REPORT_FLAGS = FRAME_REPORT | FRAME_SERVED | FRAME_LOADED,
};

// Laid out as the payload's first 14 bytes, so that packing and unpacking
// a frame are plain copies; the codec adds the version and the CRC. A
// report carries no pose: its yaw field holds the served frame's number.
#pragma pack(push, 1)
struct LINKFRAME {
    uint16_t seq;
    uint8_t flags;
    union {
        int16_t yaw;
        uint16_t served;
    };
    int16_t pitch, roll;
    int16_t puckPitch, puckRoll;
    uint8_t buttons;  // bits 0..2: puck buttons 1..3
};
#pragma pack(pop)

static_assert(sizeof(LINKFRAME) == 14 && offsetof(LINKFRAME, yaw) == 3 && offsetof(LINKFRAME, puckPitch) == 9 &&
                  offsetof(LINKFRAME, buttons) == 13,
              "LINKFRAME is the payload's layout");
// GCC and Clang say the byte order; every target of MSVC, which does not,
// is little-endian.
#ifdef __BYTE_ORDER__
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the payload is little-endian");
#endif

// Writes the frame as FRAME_WIRE_SIZE bytes to wire; returns that count.
FRAMECALL size_t EncodeFrame(const LINKFRAME* frame, uint8_t* wire);

// A receiver's state between bytes, and what it has thrown away. count
// is how many bytes have come since the last delimiter (the first
// FRAME_ENCODED_SIZE of them held in buffer). Packed: the DOS driver
// keeps one in its resident state.
#pragma pack(push, 1)
struct FRAMEDECODER {
    uint8_t buffer[FRAME_ENCODED_SIZE];
    uint16_t count;
    uint32_t damaged;       // runs of a frame's length with a bad encoding or CRC
    uint32_t noise;         // bytes in runs of no frame's length: bytes that are no frame
    uint32_t otherVersion;  // valid frames of another version, the first one's among them
};
#pragma pack(pop)

// Only the start-up half calls this: the receiver resets itself inline.
void ResetFrameDecoder(FRAMEDECODER* decoder);

// Takes one received byte (0 to 255, passed widened: smaller calls in
// 16-bit code). Returns 1 when it completed a valid frame, which is then
// decoded in place: DecodedFrame(decoder) is it, until the next byte; 0
// otherwise, including when a delimiter ended something that was no
// valid frame, which is then counted (a first-version frame is known by
// its length, its COBS encoding and its CRC-16).
FRAMECALL int TakeFrameByte(FRAMEDECODER* decoder, unsigned byte);

// The frame TakeFrameByte completed, in the decoder's buffer.
inline LINKFRAME* DecodedFrame(FRAMEDECODER* decoder)
{
    return (LINKFRAME*)decoder->buffer;
}

// TakeFrameByte, with a copy of a valid frame in *frame (untouched
// otherwise).
int FeedFrameDecoder(FRAMEDECODER* decoder, uint8_t byte, LINKFRAME* frame);

// The frame check, CRC-32 (the one of Ethernet and zip): polynomial
// 0x04C11DB7 reflected, initial value and final XOR 0xFFFFFFFF. Over a
// payload this short any change of up to 6 bits, and any burst of up to
// 32, is caught; of other changes, about one in 2^32 passes. count is 1
// or more.
FRAMECALL uint32_t ComputeFrameCrc(const uint8_t* bytes, size_t count);

#endif
