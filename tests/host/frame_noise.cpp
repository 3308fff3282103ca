// The frame check against damage, many frames at a time: what a noisy
// serial line does to the frames, and how many wrongly pass.
//
//   frame_noise --corrupted N   N frames, each damaged at random (bits
//                               flipped, a burst, bytes lost, added or
//                               replaced), each through a receiver: any
//                               frame taken that is not the one sent is a
//                               failure (status 1). The test runs it with
//                               ten million.
//   frame_noise --table N       N frames back to back through a line that
//                               flips each bit with a chance, at 1e-5 to
//                               1e-2: frames lost, and frames taken that
//                               are not the one sent, for make bench.
//
// Seeded, so that every run damages the same frames the same way.
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <random>
#include <vector>
#include "zaviframe.h"

namespace {

typedef std::vector<uint8_t> BYTES;

// A frame of random fields (the flags one a pose frame has), numbered seq.
LINKFRAME RandomFrame(std::mt19937_64* random, uint16_t seq)
{
    LINKFRAME frame;
    uint64_t bits = (*random)();
    frame.seq = seq;
    frame.flags = (uint8_t)(bits & FRAME_POSE_FLAGS);
    frame.yaw = (int16_t)(bits >> 8);
    frame.pitch = (int16_t)(bits >> 24);
    frame.roll = (int16_t)(bits >> 40);
    bits = (*random)();
    frame.puckPitch = (int16_t)bits;
    frame.puckRoll = (int16_t)(bits >> 16);
    frame.buttons = (uint8_t)((bits >> 32) & 7);
    return frame;
}

BYTES Encode(const LINKFRAME& frame)
{
    BYTES wire(FRAME_WIRE_SIZE);
    EncodeFrame(&frame, wire.data());
    return wire;
}

// One of the ways a line damages a frame, chosen at random; the wire
// comes back different from what was sent.
void Damage(std::mt19937_64* random, BYTES* wire)
{
    BYTES sent = *wire;
    while (*wire == sent) {
        size_t bits = wire->size() * 8;
        switch ((*random)() % 6) {
        case 0:  // a few bits, anywhere
        case 1: {
            unsigned flips = 1 + (unsigned)((*random)() % 8);
            for (unsigned i = 0; i < flips; i++) {
                size_t bit = (*random)() % bits;
                (*wire)[bit / 8] ^= (uint8_t)(1 << (bit % 8));
            }
            break;
        }
        case 2: {  // a burst: every bit of a stretch of up to 64 at random
            size_t length = 2 + (*random)() % 63, at = (*random)() % bits;
            for (size_t bit = at; bit < at + length && bit < bits; bit++)
                if ((*random)() & 1)
                    (*wire)[bit / 8] ^= (uint8_t)(1 << (bit % 8));
            break;
        }
        case 3: {  // bytes lost
            size_t at = (*random)() % wire->size(), length = 1 + (*random)() % 3;
            wire->erase(wire->begin() + at, wire->begin() + std::min(wire->size(), at + length));
            break;
        }
        case 4:  // bytes added
            for (unsigned n = 1 + (unsigned)((*random)() % 3); n; n--)
                wire->insert(wire->begin() + (*random)() % (wire->size() + 1), (uint8_t)(*random)());
            break;
        case 5: {  // a stretch of bytes replaced with others
            size_t at = (*random)() % wire->size(), length = 1 + (*random)() % 8;
            for (size_t i = at; i < at + length && i < wire->size(); i++)
                (*wire)[i] = (uint8_t)(*random)();
            break;
        }
        }
    }
}

// Feeds bytes to the receiver; counts the frames it takes, and those of
// them that are not `sent` (any frame, with sent null).
void Receive(FRAMEDECODER* decoder, const BYTES& bytes, const LINKFRAME* sent, unsigned long* taken,
             unsigned long* wrong)
{
    for (uint8_t byte : bytes) {
        LINKFRAME frame;
        if (FeedFrameDecoder(decoder, byte, &frame)) {
            ++*taken;
            if (!sent || memcmp(&frame, sent, sizeof frame) != 0)
                ++*wrong;
        }
    }
}

int Corrupted(unsigned long count)
{
    std::mt19937_64 random(20261231);
    unsigned long taken = 0, wrong = 0;
    for (unsigned long n = 0; n < count; n++) {
        LINKFRAME frame = RandomFrame(&random, (uint16_t)n);
        BYTES wire = Encode(frame);
        Damage(&random, &wire);
        // Each frame on its own, on a receiver that starts in step: a
        // damaged frame is taken only if the check lets it through (or
        // the damage hit nothing but its delimiters).
        FRAMEDECODER decoder;
        ResetFrameDecoder(&decoder);
        wire.push_back(0);
        Receive(&decoder, wire, &frame, &taken, &wrong);
    }
    printf("%lu corrupted frames: %lu taken whole (damage to their delimiters alone), %lu wrongly "
           "accepted\n",
           count, taken - wrong, wrong);
    return wrong == 0 ? 0 : 1;
}

int Table(unsigned long count)
{
    printf("  bit error rate  frames lost  wrongly accepted  (of %lu frames back to back)\n", count);
    for (double rate : {1e-5, 1e-4, 1e-3, 1e-2}) {
        std::mt19937_64 random(20261231);
        std::geometric_distribution<unsigned long> gap(rate);
        FRAMEDECODER decoder;
        ResetFrameDecoder(&decoder);
        unsigned long taken = 0, wrong = 0, lost = 0;
        unsigned long untilFlip = gap(random);  // bits before the next flipped one
        for (unsigned long n = 0; n < count; n++) {
            LINKFRAME frame = RandomFrame(&random, (uint16_t)n);
            BYTES wire = Encode(frame);
            for (size_t bit = 0; bit < wire.size() * 8; bit++) {
                if (untilFlip-- == 0) {
                    wire[bit / 8] ^= (uint8_t)(1 << (bit % 8));
                    untilFlip = gap(random);
                }
            }
            unsigned long before = taken, wrongBefore = wrong;
            Receive(&decoder, wire, &frame, &taken, &wrong);
            if (taken - before - (wrong - wrongBefore) != 1)
                lost++;
        }
        printf("  %14g  %11.4f%%  %16lu\n", rate, 100.0 * lost / count, wrong);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    unsigned long count = argc == 3 ? strtoul(argv[2], nullptr, 10) : 0;
    if (argc == 3 && count && !strcmp(argv[1], "--corrupted"))
        return Corrupted(count);
    if (argc == 3 && count && !strcmp(argv[1], "--table"))
        return Table(count);
    fprintf(stderr, "usage: frame_noise --corrupted N | --table N\n");
    return 2;
}
