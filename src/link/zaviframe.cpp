// The serial frame codec: payload packing, CRC, COBS and the byte-at-a-time
// receiver. No tables and no library calls, so that on DOS all of it sits
// in the resident half next to the driver's interrupt handlers.
#include "zaviframe.h"
#include "platform.h"

enum { CRC_OFFSET = 14 };

// The byte helpers are copied into each caller: smaller than calls in
// 16-bit code, and no copy of them can end up outside the resident part.
#ifdef ZAVI_DOS
#define INLINED inline __attribute__((always_inline))
#else
#define INLINED inline
#endif

namespace {

INLINED void PutWord(uint8_t* at, uint16_t value)
{
    at[0] = (uint8_t)value;
    at[1] = (uint8_t)(value >> 8);
}

INLINED uint16_t GetWord(const uint8_t* at)
{
    return (uint16_t)(at[0] | (at[1] << 8));
}

// The frame's bytes are the payload's first CRC_OFFSET bytes.
INLINED void CopyBytes(uint8_t* to, const uint8_t* from)
{
    for (unsigned i = 0; i < CRC_OFFSET; i++)
        to[i] = from[i];
}

// Undoes COBS in place on the count bytes received before a delimiter,
// leaving the payload at their start. Returns 1 when they decode to
// exactly one payload, else 0. A 16-byte payload always encodes to 17
// bytes, none of them a full group (0xFF), so each code byte just says
// how far on the next one is, and stands for a zero unless it is the
// first; the codes must land exactly on the end. Each byte is read before
// the one below it is written.
INLINED int DecodePayload(uint8_t* bytes, unsigned count)
{
    if (count != FRAME_ENCODED_SIZE)
        return 0;
    unsigned next = bytes[0];
    for (unsigned i = 1; i < FRAME_ENCODED_SIZE; i++) {
        if (i == next) {
            next = i + bytes[i];
            bytes[i - 1] = 0;
        } else {
            bytes[i - 1] = bytes[i];
        }
    }
    return next == FRAME_ENCODED_SIZE;
}

} // namespace

RESIDENT uint16_t ComputeFrameCrc(const uint8_t* bytes, size_t count)
{
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < count; i++) {
        crc = (uint16_t)(crc ^ (bytes[i] << 8));
        for (uint8_t bit = 0; bit < 8; bit++)
            crc = (uint16_t)(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

RESIDENT size_t EncodeFrame(const LINKFRAME* frame, uint8_t* wire)
{
    uint8_t payload[FRAME_PAYLOAD_SIZE];
    CopyBytes(payload, (const uint8_t*)frame);
    PutWord(payload + CRC_OFFSET, ComputeFrameCrc(payload, CRC_OFFSET));
    // COBS: each zero byte becomes the length of the group it ends; a
    // 16-byte payload never fills a group of 254, so no extra codes occur.
    unsigned code = 0, out = 1;
    uint8_t run = 1;
    for (unsigned i = 0; i < FRAME_PAYLOAD_SIZE; i++) {
        if (payload[i] == 0) {
            wire[code] = run;
            code = out++;
            run = 1;
        } else {
            wire[out++] = payload[i];
            run++;
        }
    }
    wire[code] = run;
    wire[out++] = 0;
    return out;
}

// Only the start-up half calls this: the receiver resets itself inline.
void ResetFrameDecoder(FRAMEDECODER* decoder)
{
    decoder->count = 0;
    decoder->overflow = 0;
}

RESIDENT int TakeFrameByte(FRAMEDECODER* decoder, uint8_t byte)
{
    if (byte != 0) {
        if (decoder->count < FRAME_ENCODED_SIZE)
            decoder->buffer[decoder->count++] = byte;
        else
            decoder->overflow = 1;
        return 0;
    }
    // A delimiter ends the frame being received.
    unsigned count = decoder->count;
    int tooLong = decoder->overflow;
    decoder->count = 0;
    decoder->overflow = 0;
    if (tooLong)
        return -1;
    if (count == 0)
        return 0;
    uint8_t* payload = decoder->buffer;
    if (!DecodePayload(payload, count) ||
        ComputeFrameCrc(payload, CRC_OFFSET) != GetWord(payload + CRC_OFFSET))
        return -1;
    return 1;
}

int FeedFrameDecoder(FRAMEDECODER* decoder, uint8_t byte, LINKFRAME* frame)
{
    int result = TakeFrameByte(decoder, byte);
    if (result == 1)
        CopyBytes((uint8_t*)frame, decoder->buffer);
    return result;
}
