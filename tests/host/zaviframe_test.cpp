// The serial frame codec: every frame survives the trip through the
// encoder and the byte-at-a-time receiver, damage on the line costs the
// damaged frame only, with the receiver back in step at the next
// delimiter, and what is thrown away is counted by kind.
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

// Frames one after the other, with seq 1, 2, 3...
BYTES Stream(int frames = 3)
{
    BYTES all;
    for (int i = 1; i <= frames; i++) {
        BYTES one = Encode(MakeFrame((uint16_t)i, (int16_t)(100 * i), (int16_t)-i, 7));
        all.insert(all.end(), one.begin(), one.end());
    }
    return all;
}

// What a receiver made of a stream: the valid frames and what it threw
// away.
struct RESULT {
    std::vector<uint16_t> seqs;  // of the valid frames, in order
    uint32_t damaged, noise, otherVersion;
};

RESULT Decode(const BYTES& bytes)
{
    FRAMEDECODER decoder;
    ResetFrameDecoder(&decoder);
    RESULT result = {{}, 0, 0, 0};
    for (uint8_t byte : bytes) {
        LINKFRAME frame = MakeFrame(0xBEEF);
        if (FeedFrameDecoder(&decoder, byte, &frame))
            result.seqs.push_back(frame.seq);
        else
            // LINKFRAME is packed: its 16-bit fields are compared as values (+), as a
            // reference to one would be misaligned.
            EXPECT_EQ(+frame.seq, 0xBEEF) << "a frame that was not valid was stored";
    }
    result.damaged = decoder.damaged;
    result.noise = decoder.noise;
    result.otherVersion = decoder.otherVersion;
    return result;
}

// COBS with the frame's delimiters, for payloads the encoder would not
// make.
BYTES Framed(const BYTES& payload)
{
    BYTES wire = {0};
    size_t code = wire.size();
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

// The payload of a frame as the encoder makes it, with its CRC.
BYTES Payload(const LINKFRAME& frame, uint8_t version = FRAME_VERSION)
{
    BYTES payload((const uint8_t*)&frame, (const uint8_t*)&frame + sizeof frame);
    payload.push_back(version);
    uint32_t crc = ComputeFrameCrc(payload.data(), payload.size());
    for (int i = 0; i < 4; i++)
        payload.push_back((uint8_t)(crc >> (8 * i)));
    return payload;
}

TEST(FrameCrc, MatchesTheStandardCheckValue)
{
    const char* check = "123456789";
    EXPECT_EQ(ComputeFrameCrc((const uint8_t*)check, 9), 0xCBF43926u);
    EXPECT_EQ(ComputeFrameCrc((const uint8_t*)"a", 1), 0xE8B7BE43u);
}

TEST(FrameCodec, WireLayoutOfAKnownFrame)
{
    // seq 0x0102, flags 1, yaw 16384 (90 degrees), pitch -1, roll 0: the
    // payload is 02 01 01 00 40 FF FF 00 00 00 00 00 00 00, the version
    // 02, then its CRC, between two delimiters.
    LINKFRAME frame = {0x0102, FRAME_HEAD_LIVE, 16384, -1, 0, 0, 0, 0};
    uint8_t payload[15] = {0x02, 0x01, 0x01, 0x00, 0x40, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, FRAME_VERSION};
    uint32_t crc = ComputeFrameCrc(payload, 15);
    BYTES expected = {0x00, 0x04, 0x02, 0x01, 0x01, 0x04, 0x40, 0xFF, 0xFF, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01};
    // The version and the CRC's four bytes close the last group (a zero
    // byte in the CRC would open a new one; the test's frame has none).
    for (int i = 0; i < 4; i++)
        ASSERT_NE((crc >> (8 * i)) & 0xFF, 0u);
    expected.push_back(0x06);
    expected.push_back(FRAME_VERSION);
    for (int i = 0; i < 4; i++)
        expected.push_back((uint8_t)(crc >> (8 * i)));
    expected.push_back(0x00);
    EXPECT_EQ(Encode(frame), expected);
    EXPECT_EQ(Framed(Payload(frame)), expected);
}

TEST(FrameCodec, RoundTripKeepsEveryField)
{
    const LINKFRAME frames[] = {
        {0, 0, 0, 0, 0, 0, 0, 0},                  // a payload of zeros but for the version and the CRC
        {0xFFFF, 0xFF, -1, -1, -1, -1, -1, 0xFF},  // runs of 0xFF
        {1, FRAME_HEAD_LIVE, 32767, -32768, 16384, 0, 0, 0},
        {0x8000, FRAME_HEAD_LIVE | FRAME_PUCK_PRESENT | FRAME_ZEROS, -16384, 1, -1, 300, -300, 7},
        {0x1234, FRAME_REPORT | FRAME_SERVED, 0x0100, 0x00FF, 0x0001, 0x7F00, 0x0080, 4},
    };
    for (const LINKFRAME& in : frames) {
        BYTES wire = Encode(in);
        EXPECT_EQ(wire[0], 0);
        for (int i = 1; i <= FRAME_ENCODED_SIZE; i++)
            EXPECT_NE(wire[i], 0) << "zero inside the encoding at " << i;
        EXPECT_EQ(wire[FRAME_WIRE_SIZE - 1], 0);

        FRAMEDECODER decoder;
        ResetFrameDecoder(&decoder);
        LINKFRAME out;
        memset(&out, 0x5A, sizeof out);
        for (int i = 0; i < FRAME_WIRE_SIZE - 1; i++)
            ASSERT_EQ(FeedFrameDecoder(&decoder, wire[i], &out), 0);
        ASSERT_EQ(FeedFrameDecoder(&decoder, 0, &out), 1) << "seq " << +in.seq;
        EXPECT_EQ(memcmp(&out, &in, sizeof in), 0) << "seq " << +in.seq;
        EXPECT_EQ(decoder.damaged + decoder.noise + decoder.otherVersion, 0u);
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

BYTES Frame(uint16_t seq)
{
    return Encode(MakeFrame(seq, 1000, -1000, 0));
}

BYTES WithCorruptCrc(uint16_t seq)
{
    // Change the last byte before the closing delimiter without making it
    // zero.
    BYTES wire = Frame(seq);
    wire[FRAME_WIRE_SIZE - 2] ^= wire[FRAME_WIRE_SIZE - 2] == 1 ? 2 : 1;
    return wire;
}

// A frame of the first version: 14 bytes of payload and their CRC-16
// (CCITT, from FFFFh: 5776h, little-endian), 17 encoded, one delimiter;
// with a wrong CRC, a run of that length and a valid encoding that is no
// such frame.
BYTES FirstVersionFrame(bool rightCrc = true)
{
    BYTES wire = Framed({3, 0, 1, 0x10, 0x27, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x76, (uint8_t)(rightCrc ? 0x57 : 0x56)});
    wire.erase(wire.begin());
    return wire;
}

struct STREAMCASE {
    const char* name;
    BYTES bytes;
    std::vector<uint16_t> seqs;
    uint32_t damaged, noise, otherVersion;
};

class FrameStreamTest : public ::testing::TestWithParam<STREAMCASE> {};

TEST_P(FrameStreamTest, ValidFramesAndWhatIsThrownAway)
{
    const STREAMCASE& c = GetParam();
    RESULT result = Decode(c.bytes);
    EXPECT_EQ(result.seqs, c.seqs);
    EXPECT_EQ(result.damaged, c.damaged);
    EXPECT_EQ(result.noise, c.noise);
    EXPECT_EQ(result.otherVersion, c.otherVersion);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameStreamTest,
    ::testing::Values(
        STREAMCASE{"frames_back_to_back", Stream(), {1, 2, 3}, 0, 0, 0},
        STREAMCASE{"runs_of_delimiters_are_ignored",
                   Cat({BYTES(5, 0), Frame(1), BYTES(3, 0), Frame(2), BYTES(1, 0)}),
                   {1, 2},
                   0,
                   0,
                   0},
        // Bytes between two frames, with no delimiter of their own, end at
        // the next frame's first delimiter: they cost no frame.
        STREAMCASE{"stray_bytes_between_frames_cost_no_frame",
                   Cat({Frame(1), {0x31, 0x7E, 0xFF, 0x02}, Frame(2), {'A', 'T', '\r'}, Frame(3)}),
                   {1, 2, 3},
                   0,
                   7,
                   0},
        STREAMCASE{"long_garbage", Cat({BYTES(40, 0x55), Frame(5)}), {5}, 0, 40, 0},
        STREAMCASE{"long_run_of_ff", Cat({BYTES(300, 0xFF), Frame(6)}), {6}, 0, 300, 0},
        STREAMCASE{"twenty_ones_are_a_bad_frame", Cat({BYTES(FRAME_ENCODED_SIZE, 0x01), Frame(7)}), {7}, 1, 0, 0},
        STREAMCASE{"crc_mismatch", Cat({Frame(1), WithCorruptCrc(2), Frame(3)}), {1, 3}, 1, 0, 0},
        STREAMCASE{"payload_a_byte_short",
                   Cat({Framed(Take(Payload(MakeFrame(9)), 0, 18)), Frame(8)}),
                   {8},
                   0,
                   FRAME_ENCODED_SIZE - 1,
                   0},
        STREAMCASE{"group_running_past_the_end",
                   Cat({BYTES{0x15}, Take(Frame(9), 2, FRAME_ENCODED_SIZE - 1), {0}, Frame(10)}),
                   {10},
                   1,
                   0,
                   0},
        STREAMCASE{"frame_with_a_trailing_extra_byte",
                   Cat({Take(Frame(10), 0, FRAME_WIRE_SIZE - 1), {0x33}, Frame(11)}),
                   {11},
                   0,
                   FRAME_ENCODED_SIZE + 1,
                   0},
        STREAMCASE{"lost_delimiters_join_two_frames",
                   Cat({Take(Frame(1), 0, FRAME_WIRE_SIZE - 1), Take(Frame(2), 1, FRAME_WIRE_SIZE - 1), Frame(3)}),
                   {3},
                   0,
                   2 * FRAME_ENCODED_SIZE,
                   0},
        STREAMCASE{"stream_starting_mid_frame",
                   Cat({Take(Frame(1), 6, FRAME_WIRE_SIZE - 6), Frame(2)}),
                   {2},
                   0,
                   FRAME_WIRE_SIZE - 7,
                   0},
        STREAMCASE{
            "another_version", Cat({Framed(Payload(MakeFrame(12), FRAME_VERSION + 1)), Frame(13)}), {13}, 0, 0, 1},
        STREAMCASE{"the_first_version", Cat({FirstVersionFrame(), FirstVersionFrame(), Frame(14)}), {14}, 0, 0, 2},
        STREAMCASE{"the_first_version_with_a_wrong_crc",
                   Cat({FirstVersionFrame(false), FirstVersionFrame(), Frame(14)}),
                   {14},
                   0,
                   FRAME_V1_ENCODED_SIZE,
                   1}),
    [](const ::testing::TestParamInfo<STREAMCASE>& info) { return std::string(info.param.name); });

TEST(FrameStream, TruncatedFrameAtEveryLength)
{
    BYTES full = Frame(1);
    for (size_t length = 1; length < FRAME_WIRE_SIZE - 1; length++) {
        RESULT result = Decode(Cat({Take(full, 0, length), Frame(2)}));
        EXPECT_EQ(result.seqs, std::vector<uint16_t>{2}) << length;
        // Cut to the first version's length, it is still no frame of that
        // version: its codes do not land on the end.
        EXPECT_EQ(result.noise, length - 1) << length;
        EXPECT_EQ(result.otherVersion, 0u) << length;
        EXPECT_EQ(result.damaged, 0u) << length;
    }
}

TEST(FrameStream, DroppedByteCostsOnlyItsFrame)
{
    // Dropping any byte of the middle frame's encoding loses that frame
    // alone; its delimiters still end it, so the next frame is whole.
    BYTES stream = Stream();
    for (size_t i = FRAME_WIRE_SIZE + 1; i < 2 * FRAME_WIRE_SIZE - 1; i++) {
        BYTES damaged = stream;
        damaged.erase(damaged.begin() + i);
        RESULT result = Decode(damaged);
        EXPECT_EQ(result.seqs, (std::vector<uint16_t>{1, 3})) << "byte " << i;
        EXPECT_EQ(result.noise, FRAME_ENCODED_SIZE - 1u) << "byte " << i;
    }
}

TEST(FrameStream, FlippedBitCostsOnlyItsFrame)
{
    // Any single flipped bit in the middle frame is caught, its
    // delimiters included: a bit that turns a byte into 0x00 splits the
    // frame, one that turns a delimiter into something else joins the
    // frame to what the neighbour's own delimiter ends.
    BYTES stream = Stream();
    for (size_t i = FRAME_WIRE_SIZE; i < 2 * FRAME_WIRE_SIZE; i++) {
        for (int bit = 0; bit < 8; bit++) {
            BYTES damaged = stream;
            damaged[i] ^= (uint8_t)(1 << bit);
            RESULT result = Decode(damaged);
            EXPECT_EQ(result.seqs, (std::vector<uint16_t>{1, 3})) << "byte " << i << " bit " << bit;
            EXPECT_GT(result.damaged + result.noise, 0u) << "byte " << i << " bit " << bit;
        }
    }
}

TEST(FrameCheck, EveryChangeOfUpToThreeBitsIsCaught)
{
    // Every payload changed in 1, 2 or 3 of its bits and encoded again (as
    // a line that keeps the encoding's structure would deliver it) is
    // refused: the CRC catches what COBS cannot.
    BYTES good = Payload(MakeFrame(0x4321, -20000, 12345, -1));
    const size_t bits = good.size() * 8;
    unsigned long tried = 0;
    FRAMEDECODER decoder;
    ResetFrameDecoder(&decoder);
    LINKFRAME frame;
    for (size_t a = 0; a < bits; a++)
        for (size_t b = a; b < bits; b++)
            for (size_t c = b; c < bits; c++) {
                if (a == b && b != c)
                    continue;  // a flipped twice: the single bit c, which comes as c == b == a
                BYTES payload = good;
                payload[a / 8] ^= (uint8_t)(1 << (a % 8));
                if (b != a)
                    payload[b / 8] ^= (uint8_t)(1 << (b % 8));
                if (c != b)
                    payload[c / 8] ^= (uint8_t)(1 << (c % 8));
                for (uint8_t byte : Framed(payload))
                    ASSERT_EQ(FeedFrameDecoder(&decoder, byte, &frame), 0) << a << " " << b << " " << c;
                tried++;
            }
    EXPECT_EQ(tried, bits + bits * (bits - 1) / 2 + bits * (bits - 1) * (bits - 2) / 6);
}

TEST(FrameStream, ResynchronisesWithinOneFrame)
{
    // Whichever byte of a frame the receiver starts listening at, after
    // its opening delimiter, the next frame is received whole.
    BYTES stream = Stream();
    for (size_t start = 2; start < FRAME_WIRE_SIZE; start++) {
        RESULT result = Decode(BYTES(stream.begin() + start, stream.end()));
        EXPECT_EQ(result.seqs, (std::vector<uint16_t>{2, 3})) << "start " << start;
        EXPECT_EQ(result.damaged, 0u) << "start " << start;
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
    for (size_t i = 1; i < wire.size(); i++)  // without the opening delimiter
        status = FeedFrameDecoder(&decoder, wire[i], &frame);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(+frame.seq, 12);
    EXPECT_EQ(+decoder.noise, 0u);
}

}  // namespace
