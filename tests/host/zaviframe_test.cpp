// The serial frame codec: every frame survives the trip through the
// encoder and the byte-at-a-time receiver, and damage on the line costs
// the damaged frame only, with the receiver back in step at the next
// delimiter.
#include "zaviframe.h"
#include <gtest/gtest.h>
#include <string.h>
#include <vector>

namespace {

typedef std::vector<uint8_t> BYTES;

LINKFRAME MakeFrame(uint16_t seq, int16_t yaw = 0, int16_t pitch = 0, int16_t roll = 0)
{
    LINKFRAME frame = {seq, FRAME_HEAD_LIVE, yaw, pitch, roll, 0, 0, 0};
    return frame;
}

BYTES Encode(const LINKFRAME& frame)
{
    uint8_t wire[FRAME_WIRE_SIZE + 4];
    memset(wire, 0xAA, sizeof wire);
    size_t n = EncodeFrame(&frame, wire);
    EXPECT_EQ(n, (size_t)FRAME_WIRE_SIZE);
    EXPECT_EQ(wire[FRAME_WIRE_SIZE], 0xAA) << "wrote beyond the frame";
    return BYTES(wire, wire + n);
}

// Three frames one after the other, with seq 1, 2 and 3.
BYTES Stream(int frames = 3)
{
    BYTES all;
    for (int i = 1; i <= frames; i++) {
        BYTES one = Encode(MakeFrame((uint16_t)i, (int16_t)(100 * i), (int16_t)-i, 7));
        all.insert(all.end(), one.begin(), one.end());
    }
    return all;
}

struct RESULT {
    std::vector<uint16_t> seqs;  // of the valid frames, in order
    int rejected;
};

RESULT Decode(const BYTES& bytes)
{
    FRAMEDECODER decoder;
    ResetFrameDecoder(&decoder);
    RESULT result = {{}, 0};
    for (uint8_t byte : bytes) {
        LINKFRAME frame = MakeFrame(0xBEEF);
        int status = FeedFrameDecoder(&decoder, byte, &frame);
        if (status == 1)
            result.seqs.push_back(frame.seq);
        else {
            // LINKFRAME is packed: its 16-bit fields are compared as values (+), as a
            // reference to one would be misaligned.
            EXPECT_EQ(+frame.seq, 0xBEEF) << "a frame that was not valid was stored";
            if (status == -1)
                result.rejected++;
            else
                EXPECT_EQ(status, 0);
        }
    }
    return result;
}

TEST(FrameCrc, MatchesTheStandardCheckValue)
{
    const char* check = "123456789";
    EXPECT_EQ(ComputeFrameCrc((const uint8_t*)check, 9), 0x29B1);
    EXPECT_EQ(ComputeFrameCrc((const uint8_t*)check, 0), 0xFFFF);
}

TEST(FrameCodec, WireLayoutOfAKnownFrame)
{
    // seq 0x0102, flags 1, yaw 16384 (90 degrees), pitch -1, roll 0: the
    // payload is 02 01 01 00 40 FF FF 00 00 00 00 00 00 00 plus its CRC.
    LINKFRAME frame = {0x0102, FRAME_HEAD_LIVE, 16384, -1, 0, 0, 0, 0};
    uint8_t payload[14] = {0x02, 0x01, 0x01, 0x00, 0x40, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0};
    uint16_t crc = ComputeFrameCrc(payload, 14);
    BYTES expected = {0x04, 0x02, 0x01, 0x01, 0x04, 0x40, 0xFF, 0xFF,
                      0x01, 0x01, 0x01, 0x01, 0x01, 0x01};
    // The CRC's two bytes close the last group (a zero byte in it would
    // open a new one; the test picks its frame so that there is none).
    ASSERT_NE(crc & 0xFF, 0);
    ASSERT_NE(crc >> 8, 0);
    expected.push_back(0x03);
    expected.push_back((uint8_t)crc);
    expected.push_back((uint8_t)(crc >> 8));
    expected.push_back(0x00);
    EXPECT_EQ(Encode(frame), expected);
}

TEST(FrameCodec, RoundTripKeepsEveryField)
{
    const LINKFRAME frames[] = {
        {0, 0, 0, 0, 0, 0, 0, 0},  // a payload of zeros but for the CRC
        {0xFFFF, 0xFF, -1, -1, -1, -1, -1, 0xFF},  // runs of 0xFF
        {1, FRAME_HEAD_LIVE, 32767, -32768, 16384, 0, 0, 0},
        {0x8000, FRAME_HEAD_LIVE | FRAME_PUCK_PRESENT, -16384, 1, -1, 300, -300, 7},
        {0x1234, FRAME_REPORT | FRAME_SERVED, 0x0100, 0x00FF, 0x0001, 0x7F00, 0x0080, 4},
    };
    for (const LINKFRAME& in : frames) {
        BYTES wire = Encode(in);
        for (int i = 0; i < FRAME_ENCODED_SIZE; i++)
            EXPECT_NE(wire[i], 0) << "zero inside the encoding at " << i;
        EXPECT_EQ(wire[FRAME_ENCODED_SIZE], 0);

        FRAMEDECODER decoder;
        ResetFrameDecoder(&decoder);
        LINKFRAME out;
        memset(&out, 0x5A, sizeof out);
        for (int i = 0; i < FRAME_ENCODED_SIZE; i++)
            ASSERT_EQ(FeedFrameDecoder(&decoder, wire[i], &out), 0);
        ASSERT_EQ(FeedFrameDecoder(&decoder, 0, &out), 1) << "seq " << +in.seq;
        EXPECT_EQ(+out.seq, +in.seq);
        EXPECT_EQ(out.flags, in.flags);
        EXPECT_EQ(+out.yaw, +in.yaw);
        EXPECT_EQ(+out.pitch, +in.pitch);
        EXPECT_EQ(+out.roll, +in.roll);
        EXPECT_EQ(+out.puckPitch, +in.puckPitch);
        EXPECT_EQ(+out.puckRoll, +in.puckRoll);
        EXPECT_EQ(out.buttons, in.buttons);
    }
}

BYTES Cat(std::initializer_list<BYTES> parts)
{
    BYTES all;
    for (const BYTES& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

BYTES Take(const BYTES& bytes, size_t from, size_t count)
{
    return BYTES(bytes.begin() + from, bytes.begin() + from + count);
}

struct STREAMCASE {
    const char* name;
    BYTES bytes;
    std::vector<uint16_t> seqs;
    int rejected;
};

class FrameStreamTest : public ::testing::TestWithParam<STREAMCASE> {};

TEST_P(FrameStreamTest, ValidFramesAndRejections)
{
    const STREAMCASE& c = GetParam();
    RESULT result = Decode(c.bytes);
    EXPECT_EQ(result.seqs, c.seqs);
    EXPECT_EQ(result.rejected, c.rejected);
}

BYTES Frame(uint16_t seq)
{
    return Encode(MakeFrame(seq, 1000, -1000, 0));
}

// A frame whose CRC is correct for a payload one byte short: it decodes
// to 15 bytes.
BYTES ShortFrame()
{
    uint8_t payload[15] = {9, 0, 1, 5, 0, 6, 0, 7, 0, 0, 0, 0, 0, 0};
    uint16_t crc = ComputeFrameCrc(payload, 13);
    payload[13] = (uint8_t)crc;
    payload[14] = (uint8_t)(crc >> 8);
    BYTES wire;
    size_t code = 0;
    wire.push_back(1);
    for (uint8_t b : payload) {
        if (b == 0) {
            code = wire.size();
            wire.push_back(1);
        } else {
            wire.push_back(b);
            wire[code]++;
        }
    }
    wire.push_back(0);
    return wire;
}

BYTES WithCorruptCrc(uint16_t seq)
{
    // Change the last byte before the delimiter without making it zero.
    BYTES wire = Frame(seq);
    wire[16] ^= wire[16] == 1 ? 2 : 1;
    return wire;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameStreamTest,
    ::testing::Values(
        STREAMCASE{"frames_back_to_back", Stream(), {1, 2, 3}, 0},
        STREAMCASE{"runs_of_delimiters_are_ignored",
                   Cat({BYTES(5, 0), Frame(1), BYTES(3, 0), Frame(2), BYTES(1, 0)}), {1, 2}, 0},
        STREAMCASE{"short_garbage_then_frame", Cat({{0x31, 0x7E, 0xFF, 0x02}, {0}, Frame(4)}), {4}, 1},
        STREAMCASE{"long_garbage_counts_once", Cat({BYTES(40, 0x55), {0}, Frame(5)}), {5}, 1},
        STREAMCASE{"long_run_of_ff_counts_once", Cat({BYTES(300, 0xFF), {0}, Frame(6)}), {6}, 1},
        STREAMCASE{"sixteen_zero_bytes_with_a_wrong_crc", Cat({BYTES(17, 0x01), {0}, Frame(7)}), {7}, 1},
        STREAMCASE{"crc_mismatch", Cat({Frame(1), WithCorruptCrc(2), Frame(3)}), {1, 3}, 1},
        STREAMCASE{"fifteen_byte_payload", Cat({ShortFrame(), Frame(8)}), {8}, 1},
        STREAMCASE{"group_running_past_the_end", Cat({{0x10, 1, 2, 3}, {0}, Frame(9)}), {9}, 1},
        STREAMCASE{"frame_with_a_trailing_extra_byte",
                   Cat({Take(Frame(10), 0, 17), {0x33}, {0}, Frame(11)}), {11}, 1},
        STREAMCASE{"lost_delimiter_joins_two_frames_into_one_rejection",
                   Cat({Take(Frame(1), 0, 17), Frame(2), Frame(3)}), {3}, 1},
        STREAMCASE{"stream_starting_mid_frame", Cat({Take(Frame(1), 6, 12), Frame(2)}), {2}, 1}),
    [](const ::testing::TestParamInfo<STREAMCASE>& info) { return std::string(info.param.name); });

TEST(FrameStream, TruncatedFrameAtEveryLength)
{
    BYTES full = Frame(1);
    for (size_t length = 1; length < FRAME_ENCODED_SIZE; length++) {
        RESULT result = Decode(Cat({Take(full, 0, length), {0}, Frame(2)}));
        EXPECT_EQ(result.seqs, std::vector<uint16_t>{2}) << length;
        EXPECT_EQ(result.rejected, 1) << length;
    }
}

TEST(FrameStream, DroppedByteCostsOnlyItsFrame)
{
    // Dropping any data byte of the middle frame loses that frame alone;
    // its delimiter still ends it, so the next frame is whole.
    BYTES stream = Stream();
    for (size_t i = FRAME_WIRE_SIZE; i < FRAME_WIRE_SIZE + FRAME_ENCODED_SIZE; i++) {
        BYTES damaged = stream;
        damaged.erase(damaged.begin() + i);
        RESULT result = Decode(damaged);
        EXPECT_EQ(result.seqs, (std::vector<uint16_t>{1, 3})) << "byte " << i;
        EXPECT_EQ(result.rejected, 1) << "byte " << i;
    }
}

TEST(FrameStream, FlippedBitCostsOnlyItsFrame)
{
    // Any single flipped bit in the middle frame's data is caught. A bit
    // that turns a byte into 0x00 splits the frame into two bad pieces
    // (or one, when the zero is the frame's first or last byte).
    BYTES stream = Stream();
    for (size_t i = FRAME_WIRE_SIZE; i < FRAME_WIRE_SIZE + FRAME_ENCODED_SIZE; i++) {
        for (int bit = 0; bit < 8; bit++) {
            BYTES damaged = stream;
            damaged[i] ^= (uint8_t)(1 << bit);
            RESULT result = Decode(damaged);
            EXPECT_EQ(result.seqs, (std::vector<uint16_t>{1, 3})) << "byte " << i << " bit " << bit;
            int pieces = 1;
            if (damaged[i] == 0)
                pieces = (i > FRAME_WIRE_SIZE) + (i + 1 < FRAME_WIRE_SIZE + FRAME_ENCODED_SIZE);
            EXPECT_EQ(result.rejected, pieces) << "byte " << i << " bit " << bit;
        }
    }
}

TEST(FrameStream, ResynchronisesWithinOneFrame)
{
    // Whichever byte of a frame the receiver starts listening at, the
    // next frame is received whole.
    BYTES stream = Stream();
    for (size_t start = 1; start < FRAME_WIRE_SIZE; start++) {
        RESULT result = Decode(BYTES(stream.begin() + start, stream.end()));
        EXPECT_EQ(result.seqs, (std::vector<uint16_t>{2, 3})) << "start " << start;
        EXPECT_EQ(result.rejected, start == FRAME_WIRE_SIZE - 1 ? 0 : 1) << "start " << start;
    }
}

TEST(FrameStream, ReceiverStateIsClearedByReset)
{
    FRAMEDECODER decoder;
    ResetFrameDecoder(&decoder);
    LINKFRAME frame;
    for (int i = 0; i < 30; i++)
        FeedFrameDecoder(&decoder, 0x41, &frame);
    ResetFrameDecoder(&decoder);
    BYTES wire = Frame(12);
    int status = 0;
    for (uint8_t byte : wire)
        status = FeedFrameDecoder(&decoder, byte, &frame);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(+frame.seq, 12);
}

} // namespace
