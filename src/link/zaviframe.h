// The serial frame between the host's pose link and the serial-fed DOS
// driver: a 16-byte payload with a CRC, COBS-encoded and ended by a 0x00
// delimiter, so that a lost or corrupted byte costs only the frame it is
// in and the receiver picks up again at the next delimiter.
//
// Payload, little-endian: seq (uint16), flags (uint8), yaw, pitch, roll,
// puck pitch, puck roll (int16 each), buttons (uint8), then the
// CRC-16/CCITT-FALSE of the first 14 bytes (uint16). Angles are in driver
// units, 65536 per full turn.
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
    FRAME_PAYLOAD_SIZE = 16,
    FRAME_ENCODED_SIZE = 17,  // COBS adds one byte to a payload this short
    FRAME_WIRE_SIZE = 18,     // the encoded payload and its delimiter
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

// Flag bits of a frame.
enum {
    FRAME_HEAD_LIVE = 0x01,     // a valid pose is being received
    FRAME_PUCK_PRESENT = 0x02,  // the puck fields come from a puck source
    // A report, the one kind of frame the driver sends back: seq is the
    // newest frame it has accepted, which acknowledges that frame and
    // every one before it; the sender paces the line by these.
    FRAME_REPORT = 0x80,
    // With FRAME_REPORT: `served` is the frame the newest head reading
    // handed out came from (the driver's echo, with /ECHO).
    FRAME_SERVED = 0x40,
};

// Laid out as the payload's first 14 bytes, so that packing and unpacking
// a frame are plain copies. A report carries no pose: its yaw field holds
// the served frame's number.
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

static_assert(sizeof(LINKFRAME) == 14 && offsetof(LINKFRAME, yaw) == 3 &&
                  offsetof(LINKFRAME, puckPitch) == 9 && offsetof(LINKFRAME, buttons) == 13,
              "LINKFRAME is the payload's layout");
// GCC and Clang say the byte order; every target of MSVC, which does not,
// is little-endian.
#ifdef __BYTE_ORDER__
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the payload is little-endian");
#endif

// Writes the frame as FRAME_WIRE_SIZE bytes to wire; returns that count.
FRAMECALL size_t EncodeFrame(const LINKFRAME* frame, uint8_t* wire);

// A receiver's state between bytes. count is how many bytes of the frame
// being received are held; overflow is set once more than
// FRAME_ENCODED_SIZE arrived before a delimiter.
struct FRAMEDECODER {
    uint8_t buffer[FRAME_ENCODED_SIZE];
    uint8_t count;
    uint8_t overflow;
};

void ResetFrameDecoder(FRAMEDECODER* decoder);

// Takes one received byte. Returns 1 when it completed a valid frame,
// which is then decoded in place: DecodedFrame(decoder) is it, until the
// next byte; -1 when it completed a bad frame (wrong length, bad encoding,
// CRC mismatch, or too long); 0 otherwise, including for the delimiter of
// an empty frame.
FRAMECALL int TakeFrameByte(FRAMEDECODER* decoder, uint8_t byte);

// The frame TakeFrameByte completed, in the decoder's buffer.
inline LINKFRAME* DecodedFrame(FRAMEDECODER* decoder)
{
    return (LINKFRAME*)decoder->buffer;
}

// TakeFrameByte, with a copy of a valid frame in *frame (untouched
// otherwise).
int FeedFrameDecoder(FRAMEDECODER* decoder, uint8_t byte, LINKFRAME* frame);

// CRC-16/CCITT-FALSE: polynomial 0x1021, initial value 0xFFFF, not
// reflected, no final XOR.
FRAMECALL uint16_t ComputeFrameCrc(const uint8_t* bytes, size_t count);

#endif
