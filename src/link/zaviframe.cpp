// The serial frame codec: payload packing, CRC, COBS and the byte-at-a-time
// receiver. No library calls and one small table, so that on DOS all of it
// sits in the resident half next to the driver's interrupt handlers.
#include "zaviframe.h"
#include "platform.h"

enum {
    VERSION_OFFSET = 14,
    CRC_OFFSET = 15,
    CRC_POLYNOMIAL = 0xEDB88320,  // 0x04C11DB7, bits reflected
};

// The byte helpers are copied into each caller: smaller than calls in
// 16-bit code, and no copy of them can end up outside the resident part.
#ifdef ZAVI_DOS
#define INLINED inline __attribute__((always_inline))
#else
#define INLINED inline
#endif

namespace {

// The CRCs as the payload holds them: little-endian, at any address (every
// target is little-endian and reads a long at any address).
typedef uint32_t PAYLOADLONG __attribute__((aligned(1), may_alias));
typedef uint16_t PAYLOADWORD __attribute__((aligned(1), may_alias));

// The frame's bytes are the payload's first VERSION_OFFSET bytes.
INLINED void CopyBytes(uint8_t* to, const uint8_t* from)
{
    for (unsigned i = 0; i < VERSION_OFFSET; i++)
        to[i] = from[i];
}

// Undoes COBS in place on the `size` bytes received before a delimiter
// (a frame's FRAME_ENCODED_SIZE, or a first-version frame's
// FRAME_V1_ENCODED_SIZE), leaving the payload at their start. Returns 1
// when they decode to exactly one payload, else 0. A payload this short
// never fills a group (0xFF), so each code byte just says how far on the
// next one is, and stands for a zero unless it is the first; the codes
// must land exactly on the end. Each byte is read before the one below
// it is written.
INLINED int DecodePayload(uint8_t* bytes, unsigned size)
{
    unsigned next = bytes[0];
    for (uint16_t i = 1; i < size; i++) {
        if (i == next) {
            next = i + bytes[i];
            bytes[i - 1] = 0;
        } else {
            bytes[i - 1] = bytes[i];
        }
    }
    return next == size;
}

// The first version's frame check, over the first VERSION_OFFSET bytes of
// its payload: CRC-16 (CCITT: polynomial 0x1021, not reflected, initial
// value 0xFFFF, no final XOR), a bit at a time. The payload holds it
// little-endian after those bytes.
INLINED uint16_t ComputeFirstVersionCrc(const uint8_t* bytes)
{
    uint16_t crc;
#ifdef ZAVI_DOS
    // The same steps, in about half the bytes the compiler makes of them,
    // which keeps the driver's resident part within its limit: a bit a
    // round, a byte into the top every eighth, and the carry out of the
    // shift picks the polynomial. The frame lies in the program's one
    // segment, so SI alone addresses it. (The host tests check the C
    // below; the emulator tests of ZAVISER check this.)
    uint16_t bits;
    __asm__("mov $0xFFFF, %0\n\t"
            "mov %3, %1\n"
            "1:\ttest $7, %b1\n\t"
            "jnz 2f\n\t"
            "xor (%%si), %h0\n\t" /* a byte every 8 bits, into the top */
            "inc %%si\n"
            "2:\tshl %0\n\t"
            "jnc 3f\n\t"
            "xor $0x1021, %0\n"
            "3:\tloop 1b"
            : "=&a"(crc), "=&c"(bits), "+S"(bytes)
            : "i"(VERSION_OFFSET * 8)
            : "cc");
#else
    crc = 0xFFFF;
    for (unsigned i = 0; i < VERSION_OFFSET; i++) {
        crc ^= (uint16_t)(bytes[i] << 8);
        for (int bit = 0; bit < 8; bit++)
            crc = (uint16_t)(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
#endif
    return crc;
}

}  // namespace

// A nibble at a time, through the CRCs of the 16 nibbles: a quarter of
// the steps of a bit at a time, for 64 bytes.
RESIDENT_DATA const uint32_t nibbleCrc[16] = {
    0x00000000, 0x1DB71064, 0x3B6E20C8, 0x26D930AC, 0x76DC4190, 0x6B6B51F4, 0x4DB26158, 0x5005713C,
    0xEDB88320, 0xF00F9344, 0xD6D6A3E8, 0xCB61B38C, 0x9B64C2B0, 0x86D3D2D4, 0xA00AE278, 0xBDBDF21C,
};

RESIDENT uint32_t ComputeFrameCrc(const uint8_t* bytes, size_t count)
{
    // Every caller has bytes to check: the loop tests at its end.
    uint32_t crc = 0xFFFFFFFF;
    uint16_t nibbles = (uint16_t)(count * 2);
    do {
        if (!(nibbles & 1))
            crc ^= *bytes++;
        crc = (crc >> 4) ^ nibbleCrc[crc & 15];
    } while (--nibbles);
    return ~crc;
}

RESIDENT size_t EncodeFrame(const LINKFRAME* frame, uint8_t* wire)
{
    // The payload is put together at wire + 2 and encoded where it lies:
    // COBS writes each byte where it read it, or (a zero) notes there
    // where the next code goes, so nothing is overwritten before it is
    // read, and no copy of the payload is needed.
    uint8_t* payload = wire + 2;
    CopyBytes(payload, (const uint8_t*)frame);
    payload[VERSION_OFFSET] = FRAME_VERSION;
    *(PAYLOADLONG*)(payload + CRC_OFFSET) = ComputeFrameCrc(payload, CRC_OFFSET);
    // Each zero byte becomes the length of the group it ends; a 19-byte
    // payload never fills a group of 254, so no extra codes occur.
    wire[0] = 0;
    unsigned code = 1;
    uint8_t run = 1;
    for (unsigned at = 2; at < 2 + FRAME_PAYLOAD_SIZE; at++) {
        if (wire[at] == 0) {
            wire[code] = run;
            code = at;
            run = 1;
        } else {
            run++;
        }
    }
    wire[code] = run;
    wire[FRAME_WIRE_SIZE - 1] = 0;
    return FRAME_WIRE_SIZE;
}

void ResetFrameDecoder(FRAMEDECODER* decoder)
{
    decoder->count = 0;
    decoder->damaged = decoder->noise = decoder->otherVersion = 0;
}

RESIDENT int TakeFrameByte(FRAMEDECODER* decoder, unsigned byte)
{
    uint16_t count = decoder->count;
    if (byte != 0) {
        if (count < FRAME_ENCODED_SIZE)
            decoder->buffer[count] = (uint8_t)byte;
        decoder->count = (uint16_t)(count + 1);
        return 0;
    }
    // A delimiter ends the run being received: a frame of ours, or one of
    // the first version, when it decodes as one and passes its CRC;
    // anything else of a frame's length is damaged, the bytes of any
    // other run are noise.
    decoder->count = 0;
    uint8_t* payload = decoder->buffer;
    if (count == FRAME_ENCODED_SIZE || count == FRAME_V1_ENCODED_SIZE) {
        if (DecodePayload(payload, count)) {
            if (count == FRAME_ENCODED_SIZE) {
                if (ComputeFrameCrc(payload, CRC_OFFSET) == *(const PAYLOADLONG*)(payload + CRC_OFFSET)) {
                    if (payload[VERSION_OFFSET] == FRAME_VERSION)
                        return 1;
                    decoder->otherVersion++;
                    return 0;
                }
            } else if (ComputeFirstVersionCrc(payload) == *(const PAYLOADWORD*)(payload + VERSION_OFFSET)) {
                decoder->otherVersion++;
                return 0;
            }
        }
        if (count == FRAME_ENCODED_SIZE) {
            decoder->damaged++;
            return 0;
        }
    }
    decoder->noise += count;
    return 0;
}

int FeedFrameDecoder(FRAMEDECODER* decoder, uint8_t byte, LINKFRAME* frame)
{
    int result = TakeFrameByte(decoder, byte);
    if (result)
        CopyBytes((uint8_t*)frame, decoder->buffer);
    return result;
}
